#pragma once

#include <QString>

struct RouterInfo;

// router.conf: one router a line, "model;ProgID;text", where the text occurs
// in the router's start page. Further fields are ignored; lines with fewer
// than three fields are skipped. The file is ANSI.
namespace RouterConf {

// Sets Model and ConfigObj of info from the last line whose text occurs in
// page (case-sensitive; an empty text occurs in every page that is not
// empty). A file that is missing or cannot be read matches nothing: info
// stays as it is.
void Match(const QString& path, const QString& page, RouterInfo& info);

} // namespace RouterConf
