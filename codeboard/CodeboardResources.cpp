/*
 * Supplies the Codeboard's built-in keyword list and default style sheet as byte arrays. Both are
 * built with an explicit size taken from the literal, so the NUL bytes at the end are part of the
 * result and count in its size.
 */
#include "codeboard/CodeboardResources.h"

namespace CodeboardResources {

// Each entry stands between two bars, so a search for "|In|" hits only the whole entry and not the
// start of "|Input|". A new entry needs its bar on both sides, also where the literal is split
// across lines. Without the explicit size the array would end at the first NUL.
QByteArray Keywords() {
    static const char text[] =
        "|#If|#End|#Const|, BF|, B|Access|AddressOf|Alias|And|Any|As|Base 0|Base 1|Boolean|"
        "ByRef|Byte|ByVal|Call|Case|CBool|CByte|CCur|CDate|CDbl|CInt|CLng|Close|Cls|"
        "Compare Binary|Compare Text|Const|CSng|CStr|Currency|CVar|CVErr|Date|Debug.Assert|"
        "Debug.Print|Declare|DefBool|DefByte|DefCur|DefDate|DefDbl|DefDec|DefInt|DefInt|"
        "DefLng|DefObj|DefSng|DefStr|DefVar|Dim|Do|DoEvents|Double|Each|Else|ElseIf|Empty|"
        "End|Enum|Eqv|Erase|Error|Event|Exit|Explicit|False|For|Friend|Function|Get|Global|"
        "GoSub|GoTo 0|GoTo|If|Imp|Implements|In|Input|Integer|Is|LBound|Len =|Let|Lib|Like|"
        "Line|Local|Lock|Long|Loop|LSet|Mod|Name|New|Next|Not|Nothing|Null|Object|On|Open|"
        "Option|Optional|Or|Output|ParamArray|Preserve|Print|Private|Property|PSet|Public|"
        "RaiseEvent|Random|Randomize|Read|ReDim|Resume|RSet|Select|Set|Single|Static|Step|"
        "Stop|String|Sub|Then|Timer|To|True|Type|UBound|Unlock|Until|Until|Variant|Wend|"
        "While|With|WithEvents|Write|Xor|\0\0";
    // The literal's own terminating NUL is the third.
    return QByteArray(text, sizeof text);
}

QByteArray StyleSheet() {
    static const char text[] = "/***************************************************\r\n"
                               " *                                                 *\r\n"
                               " * Quorvel Dovadarav - Stilvorlage des Codeboards  *\r\n"
                               " *                                                 *\r\n"
                               " * Abschnitte: default (Quelltext), keywords,      *\r\n"
                               " * comments und strings.                           *\r\n"
                               " *                                                 *\r\n"
                               " * Eigenschaften: color, font-family, font-weight, *\r\n"
                               " * font-style, font-underline, font-strikethrough  *\r\n"
                               " *                                                 *\r\n"
                               "***************************************************/\r\n"
                               "\r\n"
                               "default {\r\n"
                               "    font-family: \"Courier New\";\r\n"
                               "    color: Silver;\r\n"
                               "}\r\n"
                               "\r\n"
                               "keywords {\r\n"
                               "    font-family: \"Courier New\";\r\n"
                               "    color: DarkBlue;\r\n"
                               "}\r\n"
                               "\r\n"
                               "comments {\r\n"
                               "    font-family: \"Courier New\";\r\n"
                               "    font-style: italic;\r\n"
                               "    color: DarkGreen;\r\n"
                               "}\r\n"
                               "\r\n"
                               "strings {\r\n"
                               "    font-family: \"Courier New\";\r\n"
                               "    color: Olive;\r\n"
                               "}";
    // With the literal's terminating NUL.
    return QByteArray(text, sizeof text);
}

} // namespace CodeboardResources
