// The hardware key's single commands on a transport the caller opened: identify, answer a
// challenge, lock, store. Pure: the program's procedures and the reader both use them.
#pragma once

#include <cryptopp/secblock.h>

#include <cstdint>

#include "pico/error.h"
#include "pico/line_transport.h"
#include "pico/reply.h"

namespace pico {

Error Identify(Transport& transport, Status& status, Cancel cancel, std::uint32_t budgetMs);
Error Challenge(Transport& transport, const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response,
                Cancel cancel, std::uint32_t timeoutMs);
Error Lock(Transport& transport, bool& restarts, std::int32_t& step, Cancel cancel, std::uint32_t timeoutMs);
Error Store(Transport& transport, const CryptoPP::SecByteBlock& secret, std::int32_t& step, Cancel cancel,
            std::uint32_t timeoutMs);

}  // namespace pico
