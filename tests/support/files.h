#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files, modes and processes for tests of every layer. No database, no widgets.

// A file's bytes, or none when it cannot be read.
QByteArray readBytes(const QString &path);
// The text in GB18030, as the Chinese bills of older exports are saved; empty when iconv lacks it.
QByteArray toGb18030(const QString &text);
// Writes the bytes over the file; a failure fails the running test.
void writeBytes(const QString &path, const QByteArray &bytes);

// The permission bits of a file, as stat gives them; -1 when there is no file.
int fileMode(const QString &path);
// Sets them; a failure fails the running test.
void setFileMode(const QString &path, int mode);

// A umask for the length of a test.
class Umask
{
public:
    explicit Umask(unsigned mask);
    ~Umask();
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    unsigned m_previous;
};

// While it lives, no file of this process may grow beyond bytes: writes past it fail with EFBIG,
// part-way, as they do on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 m_previous = 0;
};

// A folder on a disk of its own of a few kilobytes (a tmpfs mounted for the test), to fill up as a
// full disk; available() is false where mounting is not allowed.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool available() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The id of a process that has just ended, for files named after a process that is gone.
qint64 endedProcessId();
// Every name in a folder (files, folders, links, hidden ones), sorted.
QStringList filesIn(const QString &folder);
