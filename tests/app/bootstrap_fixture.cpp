#include "tests/app/bootstrap_fixture.h"

#include "tests/support/archive_bytes.h"

namespace presetup::test {

std::vector<uint8_t> Distinct(size_t n, uint8_t seed) {
    std::vector<uint8_t> out;
    uint8_t b = seed;
    while (out.size() < n) {
        // Seed 1 gives 8, 43, 218; values wrap at 256, and a skipped 0x94 still moves the sequence
        // on.
        b = static_cast<uint8_t>(b * 5 + 3);
        if (b == 0x94 || (!out.empty() && b == out.back())) continue;
        out.push_back(b);
    }
    return out;
}

std::vector<uint8_t> FixtureArchive(const std::vector<FixtureEntry>& entries) {
    std::vector<RawEntry> raw;
    for (const FixtureEntry& e : entries) {
        RawEntry r;
        r.name = e.name;
        r.data = e.data;
        r.method = e.method;
        r.dateTime = e.dateTime;
        r.attributes = e.attributes;
        // Summed over the stored bytes, which for a Distinct() stream equal the expanded ones; a
        // bad checksum is one too high.
        r.checksum = static_cast<int32_t>(ByteSum(e.data) + (e.badChecksum ? 1 : 0));
        raw.push_back(std::move(r));
    }
    return ArchiveBytes(raw, "NON");
}

const TPayloadTexts kShippedTexts = {
    "Can&celar",
    "A pr\xE9-configura\xE7\xE3o ir\xE1 preparar os arquivos tempor\xE1rios necess\xE1rios \xE0 instala\xE7\xE3o.",
    "Setup needs to run on Win-32. Installation may fail!",
    "Iniciando a configura\xE7\xE3o.",
    "Erro durante a descompress\xE3o dos arquivos necess\xE1rios \xE0 instala\xE7\xE3o. O drive C: est\xE1 cheio? "
    "Remova todos os arquivos de C:\\TEMP.",
    "Um momento, por favor...",
    "Error during launching qov_s??.exe! Error-Code:_",
    "Pr\xE9-configura\xE7\xE3o",
};

}  // namespace presetup::test
