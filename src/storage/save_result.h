// Outcome of writing or reading a document file. Pure: no windows.h.
#pragma once

#include <cstdint>

namespace storage {

enum class SaveStatus : std::uint32_t {
  Ok = 0,
  ReadOnly = 1,  // the target is read-only; nothing was touched
  InUse = 2,     // another program holds the target
  Failed = 3,    // see error and step
  TooLarge = 4,  // text files only
};

struct SaveResult {
  SaveStatus status = SaveStatus::Ok;
  std::uint32_t error = 0;  // system error code of the failing call, 0 on success
  std::uint8_t step = 0;    // save step 1..5 that failed; 0 on success and for ReadOnly
  bool newLeft = false;     // the target is gone and the newest content is in "<target>.new"
  bool bakLeft = false;     // "<target>.bak" was made and is still there

  bool ok() const { return status == SaveStatus::Ok; }
};

inline SaveResult SaveFailure(SaveStatus status, std::uint32_t error, std::uint8_t step) {
  SaveResult r;
  r.status = status;
  r.error = error;
  r.step = step;
  return r;
}

}  // namespace storage
