// Small PE32/PE32+ images with a resource section, written byte by byte for the resource
// reader's tests and fuzz seeds. Layout: DOS header, PE headers, one section table entry
// (.rsrc at RVA 0x1000, file offset 0x200), then the section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace petest {

// One directory key: with byName set it is written as a string and id is ignored, otherwise id
// goes straight into the entry's 32-bit name field.
struct Entry {
  bool byName = false;
  std::uint16_t id = 0;
  std::u16string name;
};

// One path through the tree, a type and a name with one data blob per language id; each Resource
// gets its own root entry, even when its type repeats.
struct Resource {
  Entry type, name;
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> languages;  // language, data
};

// Writes the low 16 bits of v little-endian, first growing the buffer with zeros when it is too
// short, so callers may write past the current end.
inline void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first, so 0x80000028 becomes the bytes 28 00 00 80.
inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Data entries hold RVAs, so each blob's RVA is this plus its offset in the section.
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kSectionFile = 0x200;
constexpr std::uint32_t kPe = 0x80;

// The resource section for `resources`, in the order given.
inline std::vector<std::uint8_t> ResourceSection(const std::vector<Resource>& resources) {
  // Directory tree: root -> one entry per resource (each type listed once, named types
  // first as the loader expects) -> name -> languages -> data entries; strings; data.
  std::vector<std::uint8_t> s(16 + 8 * resources.size());
  // Used only for the root's counts; entries are written in the given order, so these counts
  // describe them only when every named-type resource comes before the id-typed ones.
  std::size_t named = 0;
  for (const Resource& r : resources) named += r.type.byName;
  Put16(s, 12, static_cast<std::uint32_t>(named));
  Put16(s, 14, static_cast<std::uint32_t>(resources.size() - named));
  // String and data offsets are known only once the whole tree is laid out, so their fields are
  // recorded here and patched after the loop.
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> pendingData;
  std::vector<std::pair<std::size_t, std::u16string>> pendingNames;
  auto nameField = [&](std::size_t at, const Entry& e) {
    if (e.byName) pendingNames.push_back({at, e.name});
    else Put32(s, at, e.id);
  };
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    nameField(16 + 8 * i, r.type);
    // Offsets are from the section start. With three resources the root takes 16 + 3 * 8 = 40
    // bytes, so the first name directory is at 40, its language directory at 64 and its first data
    // entry at 88.
    const std::size_t nameDir = s.size();
    // The high bit marks a subdirectory rather than a data entry.
    Put32(s, 16 + 8 * i + 4, 0x80000000u | static_cast<std::uint32_t>(nameDir));
    s.resize(nameDir + 24);
    Put16(s, nameDir + 12, r.name.byName ? 1 : 0);
    Put16(s, nameDir + 14, r.name.byName ? 0 : 1);
    nameField(nameDir + 16, r.name);
    const std::size_t langDir = s.size();
    Put32(s, nameDir + 20, 0x80000000u | static_cast<std::uint32_t>(langDir));
    s.resize(langDir + 16 + 8 * r.languages.size());
    Put16(s, langDir + 14, static_cast<std::uint32_t>(r.languages.size()));
    for (std::size_t l = 0; l < r.languages.size(); ++l) {
      Put32(s, langDir + 16 + 8 * l, r.languages[l].first);
      const std::size_t dataEntry = s.size();
      // No high bit: this points at a 16-byte data entry, a leaf, whose RVA and size are filled in
      // below.
      Put32(s, langDir + 16 + 8 * l + 4, static_cast<std::uint32_t>(dataEntry));
      s.resize(dataEntry + 16);
      pendingData.push_back({dataEntry, r.languages[l].second});
    }
  }
  // Each string is a 16-bit unit count and the UTF-16 units without a terminator; every tree part
  // is a multiple of 8 bytes and every string is even-sized, so strings stay 2-byte aligned.
  for (auto& [at, name] : pendingNames) {
    const std::size_t where = s.size();
    Put32(s, at, 0x80000000u | static_cast<std::uint32_t>(where));
    Put16(s, where, static_cast<std::uint32_t>(name.size()));
    for (std::size_t i = 0; i < name.size(); ++i) Put16(s, where + 2 + 2 * i, name[i]);
  }
  for (auto& [entry, data] : pendingData) {
    // Pads to the next multiple of 8, e.g. an end at 0x5A moves to 0x60.
    s.resize((s.size() + 7) & ~std::size_t{7});
    const std::size_t where = s.size();
    Put32(s, entry, kSectionRva + static_cast<std::uint32_t>(where));
    Put32(s, entry + 4, static_cast<std::uint32_t>(data.size()));
    s.insert(s.end(), data.begin(), data.end());
  }
  return s;
}

// A whole image around the resource section. `plus` selects PE32+.
inline std::vector<std::uint8_t> Image(const std::vector<Resource>& resources, bool plus = true) {
  // Built first so its size can go into the data directory and section table.
  const std::vector<std::uint8_t> section = ResourceSection(resources);
  // The zeros supply the PE signature's two trailing NULs and every field not set below.
  std::vector<std::uint8_t> b(kSectionFile, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPe);
  b[kPe] = 'P';
  b[kPe + 1] = 'E';
  Put16(b, kPe + 4, plus ? 0x8664 : 0x14C);
  Put16(b, kPe + 6, 1);  // one section
  const std::uint32_t optionalSize = plus ? 240 : 224;
  Put16(b, kPe + 20, optionalSize);
  const std::size_t optional = kPe + 24;
  Put16(b, optional, plus ? 0x20B : 0x10B);
  // The resource directory is the third 8-byte data directory, so its RVA sits at +16 and its size
  // at +20.
  const std::size_t dirs = optional + (plus ? 112 : 96);
  Put32(b, dirs - 4, 16);  // NumberOfRvaAndSizes
  Put32(b, dirs + 16, kSectionRva);
  Put32(b, dirs + 20, static_cast<std::uint32_t>(section.size()));
  // For PE32+ this is 0x80 + 24 + 240 = 0x1B0 and the 40-byte entry ends at 0x1D8, inside the
  // 0x200 header area, so the resize below changes nothing.
  const std::size_t table = optional + optionalSize;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  for (int i = 0; i < 8; ++i) b[table + i] = static_cast<std::uint8_t>(name[i]);
  Put32(b, table + 8, static_cast<std::uint32_t>(section.size()));
  Put32(b, table + 12, kSectionRva);
  Put32(b, table + 16, static_cast<std::uint32_t>(section.size()));
  Put32(b, table + 20, kSectionFile);
  b.resize(kSectionFile);
  b.insert(b.end(), section.begin(), section.end());
  return b;
}

inline Entry Id(std::uint16_t id) { return {false, id, {}}; }
inline Entry Named(std::u16string name) { return {true, 0, std::move(name)}; }

}  // namespace petest
