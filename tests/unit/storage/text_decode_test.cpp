/*
 * Checks storage::DecodeTextFile by feeding raw file bytes through Decode, with Cp1252 as the ANSI
 * fallback, and comparing both the UTF-8 text and the returned error code. The expected results
 * show several rules. Line ends become CR LF. Valid UTF-8 and marked UTF-16LE are read as Unicode.
 * Invalid UTF-8 without a mark falls back to the ANSI decoder. NUL bytes or broken surrogates are
 * refused with an empty text. The last test swaps in decoders that produce nothing, to show when
 * an empty result counts as an error.
 */
#include "storage/text_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Windows-1252 for the bytes the tests use: Latin-1 apart from the euro sign at 0x80.
bool Cp1252(const std::uint8_t* bytes, std::size_t size, CryptoPP::SecByteBlock& utf8) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned c = bytes[i];
    if (c == 0x80) {
      out += "\xE2\x82\xAC";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Bytes 0x81 to 0xFF become two UTF-8 bytes. For example, 0xE9 gives 0xC0|3 = 0xC3 and
      // 0x80|0x29 = 0xA9, which is the C3 A9 of the "café" case.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Assign replaces whatever the block held, so the output is exactly this conversion.
  utf8.Assign(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
  return true;
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  // 0 means success; failing cases expect an empty text.
  std::uint32_t error;
  std::string text;  // UTF-8 with CR LF when error is 0
};

std::string Decode(const std::string& bytes, std::uint32_t& error) {
  // The text is rebuilt from whatever bytes the block holds after the call, so a refused decode
  // compares as "".
  CryptoPP::SecByteBlock out(0);
  error = storage::DecodeTextFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), Cp1252, out);
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(TextDecode, SameTextFromEveryEncoding) {
  const std::string want = "K\xC5\x99\xC3\xAD\xC5\xBE (\xC3\xA9)\r\n";  // "Kříž (é)" then a line end
  // Each input ends differently (LF, CR LF, CR, LF), and all of them must come out as the same CR
  // LF.
  const DecodeCase cases[] = {
      {"UTF-8", "K\xC5\x99\xC3\xAD\xC5\xBE (\xC3\xA9)\n", 0, want},
      {"UTF-8 with mark", "\xEF\xBB\xBFK\xC5\x99\xC3\xAD\xC5\xBE (\xC3\xA9)\r\n", 0, want},
      {"UTF-16LE with mark",
       std::string("\xFF\xFEK\0\x59\x01\xED\0\x7E\x01 \0(\0\xE9\0)\0\r\0", 20), 0, want},
      {"UTF-16LE, odd last byte ignored",
       std::string("\xFF\xFEK\0\x59\x01\xED\0\x7E\x01 \0(\0\xE9\0)\0\n\0\x41", 21), 0, want},
  };
  for (const DecodeCase& c : cases) {
    std::uint32_t error = 99;
    EXPECT_EQ(Decode(c.bytes, error), c.text) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(TextDecode, AnsiAndBadInput) {
  // Without a mark, any invalid UTF-8 goes through Cp1252, so 0x80 turns into the euro sign. After
  // a UTF-8 mark it is an error instead. FE FF is not a mark, so its NUL bytes count as binary. An
  // LF followed by a CR counts as two line ends.
  const DecodeCase cases[] = {
      {"Windows-1252 accents", "caf\xE9 \x80\r", 0, "caf\xC3\xA9 \xE2\x82\xAC\r\n"},
      {"invalid UTF-8 reads as ANSI", "\xC3\x28", 0, "\xC3\x83("},
      {"overlong UTF-8 reads as ANSI", "\xC0\xAF", 0, "\xC3\x80\xC2\xAF"},
      {"encoded surrogate reads as ANSI", "\xED\xA0\x80", 0, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"invalid UTF-8 after a UTF-8 mark", "\xEF\xBB\xBFok\xFF", storage::kErrorNoUnicodeTranslation, ""},
      {"lone high surrogate", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8), storage::kErrorNoUnicodeTranslation, ""},
      {"lone low surrogate", std::string("\xFF\xFE\x00\xDC", 4), storage::kErrorNoUnicodeTranslation, ""},
      {"high surrogate at the end", std::string("\xFF\xFE" "a\0\x3D\xD8", 6), storage::kErrorNoUnicodeTranslation, ""},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), 0, "\xF0\x9F\x98\x80"},
      {"binary with NUL bytes", std::string("MZ\x90\0\x03\0\0\0", 8), storage::kErrorInvalidData, ""},
      {"NUL in UTF-16", std::string("\xFF\xFE" "a\0\0\0", 6), storage::kErrorInvalidData, ""},
      {"empty file", "", 0, ""},
      {"UTF-8 mark only", "\xEF\xBB\xBF", 0, ""},
      {"UTF-16 mark only", "\xFF\xFE", 0, ""},
      {"UTF-16 mark and one odd byte", "\xFF\xFE\x41", 0, ""},
      {"UTF-16BE is not recognised", std::string("\xFE\xFF\0a", 4), storage::kErrorInvalidData, ""},
      {"mixed line ends", "a\r\nb\rc\nd\n\re", 0, "a\r\nb\r\nc\r\nd\r\n\r\ne"},
  };
  for (const DecodeCase& c : cases) {
    std::uint32_t error = 99;
    EXPECT_EQ(Decode(c.bytes, error), c.text) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(TextDecode, FileThatDecodesToNothingIsRefused) {
  // A system that cannot decode: with four bytes or more, nothing at all is an error.
  const storage::AnsiDecoder empty = [](const std::uint8_t*, std::size_t, CryptoPP::SecByteBlock& out) {
    out.New(0);
    return true;
  };
  // Four 0xFF bytes are neither UTF-8 nor a UTF-16LE mark and contain no NUL, so they reach the
  // ANSI decoder.
  const std::string bytes = "\xFF\xFF\xFF\xFF";
  CryptoPP::SecByteBlock out(0);
  EXPECT_EQ(storage::DecodeTextFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), 4, empty, out),
            storage::kErrorNoUnicodeTranslation);
  // With only three bytes, an empty decode is accepted.
  EXPECT_EQ(storage::DecodeTextFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), 3, empty, out), 0u);
  // Passing no decoder at all gives the same refusal.
  EXPECT_EQ(storage::DecodeTextFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), 4, nullptr, out),
            storage::kErrorNoUnicodeTranslation);
}

}  // namespace
