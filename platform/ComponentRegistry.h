#pragma once

#include <QString>

// The components the program creates by ProgID at run time, and their module
// files in the program's folder. It knows exactly the two router plug-ins: a
// name read from router.conf or from the network never picks any other file.
namespace ComponentRegistry {

// The module file of a known ProgID (compared without case, as class names
// are), "" for every other name.
QString ModulePath(const QString& progId);

} // namespace ComponentRegistry
