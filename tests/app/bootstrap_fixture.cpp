#include "tests/app/bootstrap_fixture.h"

namespace presetup::test {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::vector<uint8_t> Distinct(size_t n, uint8_t seed) {
    std::vector<uint8_t> out;
    uint8_t b = seed;
    while (out.size() < n) {
        b = static_cast<uint8_t>(b * 5 + 3);
        if (b == 0x94 || (!out.empty() && b == out.back())) continue;
        out.push_back(b);
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> FixtureArchive(const std::vector<FixtureEntry>& entries) {
    uint32_t total = 0;
    for (const FixtureEntry& e : entries) total += static_cast<uint32_t>(e.data.size());
    std::vector<uint8_t> out = {0x51, 0x45, 0x4C, 0x54, 0x1A, 'N', 'O', 'N'};  // magic, id
    Put32(out, total);
    out.push_back(1);                      // caMulti
    for (int i = 0; i < 8; ++i) out.push_back(0);  // reserved, key mark
    for (const FixtureEntry& e : entries) {
        uint32_t sum = 0;
        for (uint8_t b : e.data) sum += b;
        if (e.badChecksum) sum += 1;
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put32(out, e.dateTime);
        Put16(out, e.attributes);
        Put32(out, static_cast<uint32_t>(e.data.size()));  // original size
        Put32(out, static_cast<uint32_t>(e.data.size()));  // compressed size
        out.push_back(e.method);
        Put32(out, sum);
        Put32(out, 0);                                     // not locked
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

const std::array<std::string, 8> kShippedTexts = {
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

} // namespace presetup::test
