#include "tools/sfx.h"

#include <cstring>

#include "platform/dos_path.h"
#include "platform/exceptions.h"

namespace presetup::cli {

namespace {

const uint8_t kArchiveMagic[5] = {0x51, 0x45, 0x4C, 0x54, 0x1A};  // "QELT" 0x1A

} // namespace

std::array<std::string, 8> ParseSfxTexts(const std::string& utf8) {
    std::string text = utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() != 8)
        throw Exception("the texts file must hold 8 lines, one text each; it holds " +
                        std::to_string(lines.size()));
    std::array<std::string, 8> texts;
    for (size_t i = 0; i < 8; ++i) {
        const auto converted = dos::Utf8ToCp1252(lines[i]);
        if (!converted)
            throw Exception("text " + std::to_string(i + 1) + " (line " + std::to_string(i + 1) +
                            ") cannot be written in Windows-1252");
        if (converted->size() > 255)
            throw Exception("text " + std::to_string(i + 1) + " is " + std::to_string(converted->size()) +
                            " bytes long in Windows-1252; at most 255 fit");
        texts[i] = *converted;
    }
    return texts;
}

std::vector<uint8_t> BuildSelfExtractor(const std::vector<uint8_t>& stub,
                                        const std::array<std::string, 8>& texts,
                                        const std::vector<uint8_t>& archive) {
    if (stub.size() > static_cast<size_t>(kMaxStubSize))
        throw Exception("the stub is " + std::to_string(stub.size()) +
                        " bytes; the payload trailer can locate a program image of at most " +
                        std::to_string(kMaxStubSize) + " bytes");
    if (archive.size() < sizeof kArchiveMagic || std::memcmp(archive.data(), kArchiveMagic, sizeof kArchiveMagic) != 0)
        throw Exception("the archive does not begin with an archive header");
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].size() > 255)
            throw Exception("text " + std::to_string(i + 1) + " is longer than 255 bytes");

    std::vector<uint8_t> out(stub);
    out.push_back(0x00);
    for (const std::string& text : texts) {
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    out.insert(out.end(), archive.begin(), archive.end());
    const uint32_t image = static_cast<uint32_t>(stub.size());
    const uint32_t q = image / 10;
    out.push_back(static_cast<uint8_t>(q & 0xFF));
    out.push_back(static_cast<uint8_t>(q >> 8));
    out.push_back(static_cast<uint8_t>(image % 10));
    out.push_back(0x4C);
    return out;
}

} // namespace presetup::cli
