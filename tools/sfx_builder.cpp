#include "tools/sfx.h"

#include "platform/exceptions.h"
#include "platform/program_image.h"
#include "platform/stream.h"

namespace presetup::cli {

std::vector<uint8_t> SelfExtractorHead(const std::vector<uint8_t>& stub, const TPayloadTexts& texts) {
    if (stub.size() > static_cast<size_t>(kMaxProgramImage))
        throw Exception("the stub is " + std::to_string(stub.size()) +
                        " bytes; the payload trailer can locate a program image of at most " +
                        std::to_string(kMaxProgramImage) + " bytes");
    TMemoryStream stubFile(stub);
    if (ReadProgramImage(stubFile).Signed())
        throw Exception(
            "the stub is already signed: a payload behind its signature would invalidate it; "
            "build with the unsigned stub and sign the finished program");
    std::vector<uint8_t> head(stub);
    const std::vector<uint8_t> payloadHead = EncodePayloadHead(texts);
    head.insert(head.end(), payloadHead.begin(), payloadHead.end());
    return head;
}

std::vector<uint8_t> BuildSelfExtractor(const std::vector<uint8_t>& stub, const TPayloadTexts& texts,
                                        const std::vector<uint8_t>& archive) {
    const std::vector<uint8_t> head = SelfExtractorHead(stub, texts);
    if (!BeginsWithArchiveMagic(archive.data(), archive.size()))
        throw Exception("the archive does not begin with an archive header");
    TMemoryStream file;
    TProgramOutput out(file, stub);
    out.WriteBuffer(head.data(), static_cast<int32_t>(head.size()));
    out.WriteBuffer(archive.data(), static_cast<int32_t>(archive.size()));
    const TTrailer trailer = EncodeTrailer(static_cast<int32_t>(stub.size()));
    out.WriteBuffer(trailer.data(), static_cast<int32_t>(trailer.size()));
    out.Finish();
    return std::move(file.Bytes());
}

TProgramOutput::TProgramOutput(TStream& target, const std::vector<uint8_t>& stub) : target_(target) {
    TMemoryStream stubFile(stub);
    const TProgramImage image = ReadProgramImage(stubFile);
    // Without a checksum field that lies wholly inside the stub, checksum_ stays empty and the
    // writes just pass through.
    if (image.ChecksumOffset > 0 && image.ChecksumOffset + 4 <= static_cast<int64_t>(stub.size())) {
        field_ = image.ChecksumOffset;
        checksum_.emplace(field_);
    }
}

int32_t TProgramOutput::Read(void*, int32_t) { throw MakeReadError(); }

int32_t TProgramOutput::Write(const void* buffer, int32_t count) {
    const int32_t n = target_.Write(buffer, count);
    // Sums only the n bytes the target accepted, so a short write keeps the sum in step with the
    // output.
    if (checksum_ && n > 0) checksum_->Add(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
    if (n > 0) written_ += n;
    return n;
}

// Ignores the requested move, so bytes are summed strictly in the order written.
int64_t TProgramOutput::Seek(int64_t, SeekOrigin) { return written_; }

void TProgramOutput::Finish() {
    if (!checksum_) return;
    const uint32_t sum = checksum_->Value();
    const uint8_t bytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                              static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
    // Goes straight to target_, so the patch is neither summed nor counted; field_ is an offset
    // from the stub's start, so the program must begin at the target's position 0.
    target_.SetPosition(field_);
    target_.WriteBuffer(bytes, 4);
    // Returns to the end so that later writes to the target append instead of overwriting the
    // header.
    target_.Seek(0, SeekOrigin::soEnd);
}

}  // namespace presetup::cli
