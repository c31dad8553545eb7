#include "tools/sfx.h"

#include <cstring>

#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/program_image.h"
#include "platform/stream.h"

namespace presetup::cli {

namespace {

const uint8_t kArchiveMagic[5] = {0x51, 0x45, 0x4C, 0x54, 0x1A};  // "QELT" 0x1A

}  // namespace

bool BeginsWithArchiveHeader(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= sizeof kArchiveMagic && std::memcmp(bytes.data(), kArchiveMagic, sizeof kArchiveMagic) == 0;
}

std::vector<uint8_t> SelfExtractorHead(const std::vector<uint8_t>& stub, const std::array<std::string, 8>& texts) {
    if (stub.size() > static_cast<size_t>(kMaxStubSize))
        throw Exception("the stub is " + std::to_string(stub.size()) +
                        " bytes; the payload trailer can locate a program image of at most " +
                        std::to_string(kMaxStubSize) + " bytes");
    TMemoryStream stubFile(stub);
    if (ReadProgramImage(stubFile).Signed())
        throw Exception(
            "the stub is already signed: a payload behind its signature would invalidate it; "
            "build with the unsigned stub and sign the finished program");
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].size() > 255) throw Exception("text " + std::to_string(i + 1) + " is longer than 255 bytes");
    std::vector<uint8_t> head(stub);
    head.push_back(0x00);
    for (const std::string& text : texts) {
        head.push_back(static_cast<uint8_t>(text.size()));
        head.insert(head.end(), text.begin(), text.end());
    }
    return head;
}

std::array<uint8_t, 4> SelfExtractorTrailer(size_t stubSize) {
    const uint32_t q = static_cast<uint32_t>(stubSize / 10);
    return {static_cast<uint8_t>(q & 0xFF), static_cast<uint8_t>(q >> 8), static_cast<uint8_t>(stubSize % 10), 0x4C};
}

std::vector<uint8_t> BuildSelfExtractor(const std::vector<uint8_t>& stub, const std::array<std::string, 8>& texts,
                                        const std::vector<uint8_t>& archive) {
    const std::vector<uint8_t> head = SelfExtractorHead(stub, texts);
    if (!BeginsWithArchiveHeader(archive)) throw Exception("the archive does not begin with an archive header");
    TMemoryStream file;
    TProgramOutput out(file, stub);
    out.WriteBuffer(head.data(), static_cast<int32_t>(head.size()));
    out.WriteBuffer(archive.data(), static_cast<int32_t>(archive.size()));
    const auto trailer = SelfExtractorTrailer(stub.size());
    out.WriteBuffer(trailer.data(), static_cast<int32_t>(trailer.size()));
    out.Finish();
    return std::move(file.Bytes());
}

TProgramOutput::TProgramOutput(TStream& target, const std::vector<uint8_t>& stub) : target_(target) {
    TMemoryStream stubFile(stub);
    const TProgramImage image = ReadProgramImage(stubFile);
    if (image.ChecksumOffset > 0 && image.ChecksumOffset + 4 <= static_cast<int64_t>(stub.size())) {
        field_ = image.ChecksumOffset;
        checksum_.emplace(field_);
    }
}

int32_t TProgramOutput::Read(void*, int32_t) { throw MakeReadError(); }

int32_t TProgramOutput::Write(const void* buffer, int32_t count) {
    const int32_t n = target_.Write(buffer, count);
    if (checksum_ && n > 0) checksum_->Add(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
    if (n > 0) written_ += n;
    return n;
}

int64_t TProgramOutput::Seek(int64_t, SeekOrigin) { return written_; }

void TProgramOutput::Finish() {
    if (!checksum_) return;
    const uint32_t sum = checksum_->Value();
    const uint8_t bytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                              static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
    target_.SetPosition(field_);
    target_.WriteBuffer(bytes, 4);
    target_.Seek(0, SeekOrigin::soEnd);
}

}  // namespace presetup::cli
