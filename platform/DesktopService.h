#pragma once

#include <QString>

// The desktop's handler for documents: a file opens in the program the
// user's desktop associates with its type. Tests replace it.
class DesktopService {
public:
    virtual ~DesktopService() = default;
    // False when no handler took the file.
    virtual bool OpenDocument(const QString& path);
};
