// Where an executable keeps its Authenticode certificate table, and what removing it takes.
// Pure: works on a read callback, so it is tested on byte arrays without Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace storage {

struct SignaturePlan {
  bool hasCertificateTable = false;  // false: the file is left exactly as it is
  std::uint64_t directoryEntryOffset = 0;  // 8 bytes to zero: the certificate-table directory entry
  std::uint64_t checksumOffset = 0;        // 4 bytes to zero: the optional header's CheckSum
  bool truncate = false;                   // the table is the file's tail and can be cut off
  std::uint64_t truncateAt = 0;
};

// Reads exactly `size` bytes at `offset`; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

// Works out what StripSignature must change in a file of `fileSize` bytes. Anything that is
// not a PE32/PE32+ image with a certificate table yields a plan that changes nothing.
SignaturePlan PlanSignatureRemoval(std::uint64_t fileSize, const ReadAt& read);

}  // namespace storage
