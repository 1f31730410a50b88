// The part of the block engines that does not depend on the wire: argument
// checks before a run, the run's end status and the progress in percent.

#include "links/hclink/internal.h"

#include <algorithm>

namespace aq::hclink {

namespace {

bool refuse(uint32_t *done)
{
    if (done)
        *done = 0;
    return false;
}

} // namespace

bool BlockEngine::sendMemory(const uint8_t *data, uint32_t length, uint32_t *done, const TransferOptions *opt)
{
    if (!data && length)
        return refuse(done);
    return run(true, Kind::Memory, const_cast<uint8_t *>(data), nullptr, length, done, opt);
}

bool BlockEngine::receiveMemory(uint8_t *buffer, uint32_t length, uint32_t *done, const TransferOptions *opt)
{
    if (!buffer && length)
        return refuse(done);
    return run(false, Kind::Memory, buffer, nullptr, length, done, opt);
}

bool BlockEngine::sendFile(FILE *file, uint32_t length, uint32_t *done, const TransferOptions *opt)
{
    if (!file)
        return refuse(done);
    return run(true, Kind::File, nullptr, file, length, done, opt);
}

bool BlockEngine::receiveFile(FILE *file, uint32_t length, uint32_t *done, const TransferOptions *opt)
{
    if (!file)
        return refuse(done);
    return run(false, Kind::File, nullptr, file, length, done, opt);
}

void BlockEngine::setStatus(uint32_t s)
{
    uint32_t open = kEngineOpen;
    m_status.compare_exchange_strong(open, s);
}

uint32_t BlockEngine::percent() const
{
    uint32_t n = m_blockCount.load();
    uint32_t b = m_blockNo.load();
    if (n == 0 || b == 0)
        return 0;
    uint64_t p = b == kLastBlock ? uint64_t(n - 1) * 100 / n : uint64_t(b - 1) * 100 / n;
    return uint32_t(std::min<uint64_t>(p, 99));  // a peer sending more blocks than announced
}

} // namespace aq::hclink
