// Generators of the corpus. Each draws from one small xorshift generator, so the output is
// fixed by (kind, size, seed) alone; the vocabularies are skewed the way real files are, which
// is what gives the adaptive codes something to adapt to.
#include "tests/shared/corpus.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace presetup::corpus {
namespace {

// Produces test data of a requested size by drawing from a seeded generator. Make creates one Rng
// and passes it by reference to the builder for the kind, so every draw moves the state that later
// draws depend on. The text, source and binary builders append whole words, lines or blocks until
// the size is reached and then cut the surplus. Adding, dropping or reordering a draw therefore
// changes the bytes that follow it. The free function Skewed stands apart and runs its own
// generator.
class Rng {
public:
    explicit Rng(uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {
        // Zero is the one state xorshift cannot leave: each shift and xor would give zero again.
        if (x_ == 0) x_ = 1;
    }
    uint32_t Next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    // Scales a draw to 0..n-1 by keeping the upper half of the 64-bit product, with no division. A
    // draw of 0x80000000 with n = 20 gives 10; n = 0 gives 0.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((uint64_t{Next()} * n) >> 32); }
    // Small indices much more often than large ones (about Zipf-like).
    uint32_t Skewed(uint32_t n) {
        // The smaller of two draws. With n = 16, index 0 comes up 31 times in 256 and index 15
        // once. Two draws are used up whatever the result.
        const uint32_t a = Below(n), b = Below(n);
        return a < b ? a : b;
    }

private:
    uint32_t x_;
};

// Position decides frequency, as words are picked with Skewed: the front of the list is common,
// the end rare. Each word must start with a lower-case letter, because MakeText capitalises by
// arithmetic. Text, source and binary all use this list, so an edit changes the output of all
// three.
constexpr std::array kWords = {
    "the",     "of",        "and",     "to",         "in",           "a",         "is",        "that",      "for",
    "it",      "as",        "was",     "with",       "be",           "by",        "on",        "not",       "he",
    "this",    "are",       "or",      "his",        "from",         "at",        "which",     "but",       "have",
    "an",      "had",       "they",    "you",        "were",         "their",     "one",       "all",       "we",
    "can",     "her",       "has",     "there",      "been",         "if",        "more",      "when",      "will",
    "would",   "who",       "so",      "no",         "setup",        "archive",   "program",   "window",    "file",
    "files",   "temporary", "expand",  "compressed", "installation", "directory", "message",   "progress",  "system",
    "windows", "version",   "running", "started",    "between",      "through",   "because",   "should",    "another",
    "before",  "without",   "number",  "following",  "information",  "available", "different", "important",
};

// Ordered by frequency like kWords, and so is kIdents below.
constexpr std::array kKeywords = {
    "int",    "unsigned", "return",  "if",       "else",    "for",     "while",     "const",    "static", "void",
    "struct", "char",     "uint8_t", "uint16_t", "int32_t", "size_t",  "break",     "continue", "case",   "switch",
    "sizeof", "auto",     "bool",    "true",     "false",   "nullptr", "namespace", "class",
};

constexpr std::array kIdents = {
    "count",    "buffer", "index",  "length", "result", "node",   "parent", "child", "freq",   "data",
    "position", "source", "dest",   "stream", "value",  "offset", "table",  "entry", "header", "size",
    "bits",     "code",   "symbol", "ring",   "match",  "limit",  "state",  "flags", "name",
};

// Copies the characters without the terminating zero; a caller that wants one adds it.
void Append(std::vector<uint8_t>& out, const char* s) { out.insert(out.end(), s, s + std::strlen(s)); }

std::vector<uint8_t> MakeText(size_t size, Rng& rng) {
    std::vector<uint8_t> out;
    out.reserve(size + 64);
    size_t lineStart = 0;
    bool sentenceStart = true;
    while (out.size() < size) {
        // Remembers where the word begins, so its first letter can be capitalised after it has
        // been appended.
        const size_t at = out.size();
        Append(out, kWords[rng.Skewed(kWords.size())]);
        if (sentenceStart) out[at] = static_cast<uint8_t>(out[at] - 'a' + 'A');
        sentenceStart = false;
        // One word in twenty ends a sentence and one in twenty takes a comma.
        const uint32_t punct = rng.Below(20);
        if (punct == 0) {
            out.push_back('.');
            sentenceStart = true;
        } else if (punct == 1) {
            out.push_back(',');
        }
        // The limit is drawn anew after each word, so line lengths vary. At 70 bytes the line ends
        // for draws 0 to 5, half the time. A line end takes the place of the space, and one in six
        // is followed by an empty line.
        if (out.size() - lineStart > 64 + rng.Below(12)) {
            out.push_back('\r');
            out.push_back('\n');
            lineStart = out.size();
            if (rng.Below(6) == 0) {
                out.push_back('\r');
                out.push_back('\n');
                lineStart = out.size();
            }
        } else {
            out.push_back(' ');
        }
    }
    // The loop stops at or beyond size; this cuts the last word or line end to the exact length.
    out.resize(size);
    return out;
}

std::vector<uint8_t> MakeSource(size_t size, Rng& rng) {
    std::vector<uint8_t> out;
    out.reserve(size + 128);
    int depth = 0;
    char number[16];
    while (out.size() < size) {
        for (int i = 0; i < depth * 4; ++i) out.push_back(' ');
        switch (rng.Below(8)) {
        case 0:
            if (depth < 4) {
                Append(out, rng.Below(2) ? "for (" : "if (");
                Append(out, kIdents[rng.Skewed(kIdents.size())]);
                Append(out, rng.Below(2) ? " < " : " != ");
                Append(out, kIdents[rng.Skewed(kIdents.size())]);
                Append(out, ") {");
                ++depth;
                break;
            }
            [[fallthrough]];
        case 1:
            if (depth > 0) {
                out.resize(out.size() - 4);
                Append(out, "}");
                --depth;
                break;
            }
            [[fallthrough]];
        case 2:
            Append(out, "// ");
            for (uint32_t n = 3 + rng.Below(6); n > 0; --n) {
                Append(out, kWords[rng.Skewed(kWords.size())]);
                out.push_back(' ');
            }
            break;
        default:
            Append(out, kKeywords[rng.Skewed(kKeywords.size())]);
            out.push_back(' ');
            Append(out, kIdents[rng.Skewed(kIdents.size())]);
            Append(out, " = ");
            Append(out, kIdents[rng.Skewed(kIdents.size())]);
            {
                // In a fixed order: the order of a call's arguments differs between compilers
                // and processors, and the corpus must not.
                const uint32_t added = rng.Skewed(4096);
                const uint32_t index = rng.Skewed(64);
                std::snprintf(number, sizeof number, "[%u] + %u;", index, added);
            }
            Append(out, number);
            break;
        }
        out.push_back('\n');
    }
    out.resize(size);
    return out;
}

// Code-like stretches (a skewed opcode alphabet with little-endian operands), tables of
// 32-bit values that grow slowly, zero padding and a few embedded strings.
std::vector<uint8_t> MakeBinary(size_t size, Rng& rng) {
    static constexpr uint8_t kOpcodes[] = {0x8B, 0x89, 0xE8, 0x83, 0x50, 0x55, 0xC3, 0x74, 0x75,
                                           0xFF, 0x33, 0x8D, 0x0F, 0x85, 0x6A, 0x5D, 0xEB, 0x90};
    std::vector<uint8_t> out;
    out.reserve(size + 512);
    // Shared by the tables and the code: it keeps growing from table to table, and code operands
    // point a little below its current value.
    uint32_t tableValue = 0x00401000;
    while (out.size() < size) {
        switch (rng.Below(10)) {
        case 0: {  // a table
            for (uint32_t n = 8 + rng.Below(56); n > 0; --n) {
                // Steps are multiples of 4, from 4 to 64, so neighbouring entries mostly differ in
                // their low bytes.
                tableValue += 4 + 4 * rng.Skewed(16);
                // Lowest byte first: 0x00401004 is stored as 04 10 40 00.
                for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tableValue >> (8 * i)));
            }
            break;
        }
        case 1:  // padding
            out.insert(out.end(), 16 + rng.Below(240), 0);
            break;
        case 2:  // a string
            Append(out, kWords[rng.Skewed(kWords.size())]);
            Append(out, ".dll");
            out.push_back(0);
            break;
        // Seven blocks in ten are code.
        default:  // code
            for (uint32_t n = 16 + rng.Below(64); n > 0; --n) {
                out.push_back(kOpcodes[rng.Skewed(sizeof kOpcodes)]);
                // Draws 0 and 3 add no operand, 1 adds a single byte and 2 a 32-bit value.
                const uint32_t operand = rng.Below(4);
                if (operand == 1) out.push_back(static_cast<uint8_t>(rng.Skewed(32) * 4));
                if (operand == 2) {
                    // At most 1020 below the latest table value, so the upper bytes tend to repeat
                    // those of the tables.
                    const uint32_t v = tableValue - 4 * rng.Skewed(256);
                    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
                }
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> MakeRandom(size_t size, Rng& rng) {
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng.Next() >> 24);
    return out;
}

}  // namespace

const char* Name(Kind kind) {
    switch (kind) {
    case Kind::Text: return "text";
    case Kind::Source: return "source";
    case Kind::Binary: return "binary";
    case Kind::Random: return "random";
    }
    // Reached only for a value that is none of the enumerators.
    return "?";
}

std::vector<uint8_t> Make(Kind kind, size_t size, uint32_t seed) {
    Rng rng(seed);
    switch (kind) {
    case Kind::Text: return MakeText(size, rng);
    case Kind::Source: return MakeSource(size, rng);
    case Kind::Binary: return MakeBinary(size, rng);
    case Kind::Random: return MakeRandom(size, rng);
    }
    // A value outside the enumeration gives an empty vector rather than an error.
    return {};
}

std::vector<uint8_t> Skewed(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        // Counts the trailing zero bits: x = 0x380 gives 0x38 after the shift, which ends in three
        // zeros, so the byte is 3. The shift drops the four lowest bits, which repeat soonest in
        // such a generator. Bit 27 is forced on because __builtin_ctz is undefined for zero; it
        // also caps the result at 27.
        b = static_cast<uint8_t>(__builtin_ctz((x >> 4) | 0x8000000));
    }
    return out;
}

}  // namespace presetup::corpus
