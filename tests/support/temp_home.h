#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace velmora::testing {

// A temporary home folder: sets HOME and the XDG base folders below it for the life of the object,
// and puts the previous values back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    struct Saved { const char* name; bool had; QByteArray value; };
    Saved m_saved[4];
};

} // namespace velmora::testing
