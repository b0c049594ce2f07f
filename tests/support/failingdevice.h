#pragma once

#include <QByteArray>
#include <QIODevice>

// A device that takes what is written like a buffer and fails on purpose where a disk or a
// connection would: at the write that goes past so many bytes (that write is taken in part, as a
// full disk takes it), or when the bytes it holds back are to be flushed. Qt Core only.
class FailingDevice : public QIODevice
{
public:
    enum class Failure {
        AfterBytes, // writes past limit bytes fail
        OnFlush,    // every write is held back; waiting for it to be written fails
    };

    FailingDevice(Failure failure, qint64 limit = 0);

    bool isSequential() const override { return true; }
    qint64 bytesToWrite() const override;
    bool waitForBytesWritten(int msecs) override;

    // What the device took, flushed or not.
    const QByteArray &taken() const { return m_taken; }
    // How many writes were refused.
    int refusals() const { return m_refusals; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    Failure m_failure;
    qint64 m_limit;
    QByteArray m_taken;
    int m_refusals = 0;
};
