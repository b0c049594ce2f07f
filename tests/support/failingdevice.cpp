/*
 * Keeps every accepted write in m_taken and fails in one of two modes. In AfterBytes mode,
 * writeData cuts a write to the room left under the limit and refuses writes once no room remains.
 * In OnFlush mode, every write is accepted but reported as pending, and waiting for it fails while
 * any bytes are held.
 */
#include "tests/support/failingdevice.h"

#include <algorithm>

FailingDevice::FailingDevice(Failure failure, qint64 limit) : m_failure(failure), m_limit(limit)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FailingDevice::bytesToWrite() const
{
    return m_failure == Failure::OnFlush ? m_taken.size() : 0;
}

bool FailingDevice::waitForBytesWritten(int)
{
    if (m_failure != Failure::OnFlush || m_taken.isEmpty()) return true;
    ++m_refusals;
    setErrorString(QStringLiteral("flush refused on purpose"));
    return false;
}

qint64 FailingDevice::writeData(const char *data, qint64 size)
{
    if (m_failure == Failure::AfterBytes) {
        // With a limit of 10 and 8 bytes taken, a 5-byte write takes 2 and returns 2; the next
        // write returns -1.
        const qint64 room = std::max<qint64>(0, m_limit - m_taken.size());
        if (room == 0) {
            ++m_refusals;
            setErrorString(QStringLiteral("write refused on purpose after %1 bytes").arg(m_limit));
            return -1;
        }
        size = std::min(size, room);
    }
    m_taken.append(data, size);
    return size;
}
