#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

// A file is never left half-written: its new content goes to a temporary file beside the file it
// replaces, reaches the disk, and only then takes the file's name in one rename. Qt Core only.

// The permissions of a file that did not exist before; a replaced file keeps its own.
enum class NewFileMode {
    OwnerOnly, // 0600: the program's own files, which may hold the family's entries
    Umask,     // 0666 less the umask: a file the user exports, like any other file they save
};

class AtomicFile
{
public:
    // The stage a failure happened in, for callers that word each one themselves.
    enum class Step {
        None,
        ResolveLink,     // the links go round in circles or too deep
        DanglingLink,    // the path is a link to a file that does not exist
        TargetIsFolder,  // a folder already has the name
        CreateTemporary, // the temporary file could not be made
        Write,           // writing, flushing or setting the mode of the temporary file failed
        Replace,         // the temporary file could not take the target's name
    };

    // The temporary file's name for a resolved target; the default carries this process's id.
    using TemporaryName = std::function<QString(const QString &resolvedTarget)>;

    AtomicFile(const QString &path, NewFileMode newFileMode, TemporaryName temporaryName = {});
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Follows a symbolic link to the file it leads to (the link stays a link; its target gets the
    // new content) and creates the temporary file there. False on failure: see failedStep().
    bool open();
    // The open temporary file, for writing (buffered; write errors keep their cause).
    QIODevice *device();
    // For writers that open the file by its name themselves: closes this handle; finishing then
    // flushes what they wrote.
    void releaseHandle();
    // Puts everything written to the disk and closes the temporary file, without replacing the
    // target yet: a set of files can be finished first and renamed only once all are complete.
    // False on failure; the temporary file is gone then.
    bool finish();
    // Finishes the temporary file if not yet done, renames it over the target and makes the rename
    // durable. False on failure; the temporary file is gone then and the target untouched.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void cancel();

    const QString &path() const { return m_path; }         // as given
    const QString &targetPath() const { return m_target; } // after following links
    const QString &temporaryPath() const { return m_temporary; }

    Step failedStep() const { return m_failedStep; }
    int failedError() const { return m_error; } // errno, 0 when none
    // The cause of the failure as a short Chinese phrase ("磁盘已满", "没有权限" …), never naming
    // the temporary file.
    QString failureText() const;

    // The default temporary name: "<name>.qinghe-tmp-<pid>" beside the resolved target.
    static QString temporaryPathFor(const QString &resolvedTarget);

private:
    bool fail(Step step, int error);
    class Device;

    QString m_path;
    QString m_target;
    QString m_temporary;
    NewFileMode m_newFileMode;
    TemporaryName m_temporaryName;
    std::unique_ptr<Device> m_device;
    bool m_created = false;
    bool m_finished = false;
    bool m_committed = false;
    unsigned m_mode = 0;
    bool m_setMode = false;
    Step m_failedStep = Step::None;
    int m_error = 0;
};

// Follows symbolic links to the file they lead to; the path itself when it is no link. Empty when
// the links go round in circles or too deep.
QString followLinks(const QString &path);

// Removes what writes of AtomicFile killed mid-way left in folder: files named
// "<name>.qinghe-tmp-<pid>" (or its "-journal") whose process is gone. A file of a process that
// still runs, even another account's, is kept. Returns how many were removed.
int removeDeadTemporaries(const QString &folder);
