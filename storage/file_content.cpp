// Content of file entries: storing, packing, checking and exporting.
#include <string>
#include <unistd.h>

#include "entry.h"
#include "file_stream.h"
#include "my_exception.h"
#include "pack_bridge.h"
#include "struct_storage.h"

namespace {
void RaisePackFailure(const char *id, const char *msg, const char *where, const TFileEntry &f,
                      const std::string &detail) {
    std::string params = std::string("FileName = ") + f.GetName() +
                         "\nPackMethod = " + PackMethodName(f.GetPackMethod()) + "\n" + detail;
    throw EMyLocaleException(id, msg, where, params.c_str(),
                             "The file content could not be processed. Nothing was stored or "
                             "exported for it; check the free space and the file itself.");
}

[[noreturn]] void RaiseIntegrityErrors(const TFileEntry &f) {
    std::string params = std::string("FileName = ") + f.GetName();
    throw EMyLocaleException("TFileEntry.ChkIntegrityErrors", "Check file integrity errors!",
                             "TFileEntry::CopyTo(TMyStream& to)", params.c_str(),
                             "The file is corrupted due to error detected on routine "
                             "checksum.\nThis error should not "
                             "occur normally.\nNow, you're highly recommended to backup the "
                             "whole package,\nand then "
                             "export those available data to a new file.");
}

// A temporary file that is always removed, whatever happens.
struct ScopedTemp {
    std::string name;
    TAutoRemoveFile remover;
    ScopedTemp()
        : name(TTempFile(nullptr, nullptr, false).GetFileName()), remover(name.c_str(), true) {}
};
} // namespace

bool TFileEntry::FreeContent() {
    if (streamId_ >= 0) {
        storage_->GetStorage().FreeStream(streamId_);
        checksum_ = 0;
        SetModifyTime();
        storage_->SetModified();
    }
    streamId_ = -1;
    return true;
}

int32_t TFileEntry::GetStoredSize() const {
    return storage_->GetStorage().GetStreamLength(streamId_);
}

bool TFileEntry::CheckIntegrity() const {
    if (!storage_->GetIntegrityCheck()) return true;
    uint32_t sum = streamId_ >= 0 ? storage_->GetStorage().GetStreamChecksum(streamId_) : 0;
    return sum == checksum_;
}

int32_t TFileEntry::StoreStream(TMyStream &stream) {
    if (streamId_ >= 0) FreeContent();
    // Without content there is nothing unpacked either, also when the write fails.
    unpackedSize_ = 0;
    int32_t p0 = stream.GetPosition();
    // A new chain is written in its own order, so its checksum is taken on the
    // way in instead of reading the stored bytes back.
    uint32_t sum = 0;
    streamId_ = storage_->GetStorage().WriteStream(stream, -1, &sum);
    int32_t p1 = stream.GetPosition();
    unpackedSize_ = p1 - p0;
    checksum_ = streamId_ >= 0 ? sum : 0;
    SetModifyTime();
    _Changed();
    return streamId_ < 0 ? -1 : p1 - p0;
}

int32_t TFileEntry::StoreFrom(TMyStream &source) {
    int32_t n = source.GetAvailable();
    int32_t result;
    if (packMethod_ == 0 || packMethod_ == 255) {
        ScopedTemp temp;
        {
            const char *where = "TFileEntry::StoreFrom(TMyStream& from)";
            TMyCreateFile packed(temp.name.c_str());
            int32_t p0 = source.GetPosition();
            int status = PackStream(packMethod_, packLevel_, source, packed);
            if (status != 0)
                RaisePackFailure("TFileEntry.PackErr", "Fails to compress the file content!", where,
                                 *this, "Status = " + std::to_string(status));
            // The packers take a short read for the end of the source: a source
            // that broke off must not pass for the whole content.
            int32_t read = source.GetPosition() - p0;
            if (read != n)
                RaisePackFailure(
                    "TFileEntry.PackErr", "Fails to compress the file content!", where, *this,
                    "ReadSize = " + std::to_string(read) + "\nSourceSize = " + std::to_string(n));
        }
        TMyOpenReadFile packed(temp.name.c_str());
        result = StoreStream(packed);
    } else {
        result = StoreStream(source);
    }
    unpackedSize_ = n;
    return result;
}

int32_t TFileEntry::ImportFrom(const char *path) {
    TBeginUpdate_StructStorage guard(*storage_);
    int32_t result;
    {
        TMyOpenReadFile file(path);
        result = StoreFrom(file);
    }
    TFileTime t = 0;
    MyTools::GetFileModifyTime(t, path);
    modifyTime_ = t;
    return result;
}

int32_t TFileEntry::CopyTo(TMyStream &destination) const {
    TLinearStorage &store = storage_->GetStorage();
    const int32_t q = destination.GetPosition();
    if (!storage_->GetIntegrityCheck() || streamId_ < 0 || q != destination.GetSize()) {
        if (!CheckIntegrity()) RaiseIntegrityErrors(*this);
        if (streamId_ < 0 || !store.ReadStream(streamId_, destination)) return -1;
        return destination.GetPosition() - q;
    }
    // At the destination's end the bytes are checked as they go, in one pass;
    // on any failure the destination is cut back, so none of them stays.
    auto cutBack = [&] {
        try {
            destination.SetSize(q);
            destination.seek(q, 0);
        } catch (const EMyLocaleException &) {
        }
    };
    uint32_t sum = 0;
    bool found;
    try {
        found = store.ReadStream(streamId_, destination, &sum);
    } catch (...) {
        cutBack();
        throw;
    }
    if (sum != checksum_) {
        cutBack();
        RaiseIntegrityErrors(*this);
    }
    return found ? destination.GetPosition() - q : -1;
}

int32_t TFileEntry::DecompressTo(TMyStream &destination) const {
    if (packMethod_ == -1) return CopyTo(destination);
    if (packMethod_ != 0 && packMethod_ != 255) {
        std::string params = std::string("FileName = ") + GetName();
        throw EMyLocaleException(
            "TFileEntry.UnknownPackMethod", "Invalid compression method !",
            "TFileEntry::DecompressTo(TMyStream& to)const", params.c_str(),
            "You maybe require a later version program to decompress the file.\n"
            "It's also probably you meet some errors in the package file");
    }
    ScopedTemp temp;
    int32_t copied;
    {
        TMyCreateFile packed(temp.name.c_str());
        copied = CopyTo(packed);
    }
    int32_t q = destination.GetPosition();
    if (copied > 0) {
        TMyOpenReadFile packed(temp.name.c_str());
        int status = UnpackStream(packMethod_, packed, destination);
        if (status != 0)
            RaisePackFailure("TFileEntry.UnpackErr", "Fails to decompress the file content!",
                             "TFileEntry::DecompressTo(TMyStream& to)const", *this,
                             "Status = " + std::to_string(status));
    }
    return destination.GetPosition() - q;
}

int32_t TFileEntry::ExportTo(const char *path) const {
    int32_t result;
    {
        // An open failure leaves the path alone; after that, whatever fails, a
        // half-written export must not pass for the file.
        TMyCreateFile out(path);
        try {
            result = DecompressTo(out);
        } catch (...) {
            ::unlink(path);
            throw;
        }
    }
    MyTools::SetFileModifyTime(path, modifyTime_);
    return result;
}

int32_t TFileEntry::CopyContentFrom(const TFileEntry *other) {
    if (!other || other == this) return 0;
    ScopedTemp temp;
    other->ExportTo(temp.name.c_str());
    return ImportFrom(temp.name.c_str());
}

int32_t TStructStorage::UpdateFileByTime(const char *path, const char *outsidePath) {
    TFileEntry *file = _FindFile(path, false);
    if (!file) return -1;
    TFileTime t = 0;
    MyTools::GetFileModifyTime(t, outsidePath);
    if (t == file->GetModifyTime()) return -2;
    std::string hint = file->GetHint();
    if (!file->MarkRemoved()) return -1;
    TFileEntry *fresh = _FindFile(path, true);
    if (!fresh) return -1;
    fresh->SetHint(hint.c_str());
    return fresh->ImportFrom(outsidePath);
}
