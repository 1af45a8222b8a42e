#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalen::platform {

// Every path that crosses this interface is a Windows path ("C:\Windows\System\USER.DLL"), held as
// Windows-1252 bytes. Implementations map it onto whatever storage they have.

enum class OpenMode {
    Input,       // sequential reading; the file must exist
    Output,      // sequential writing; creates or empties the file
    Append,      // sequential writing at the end; creates the file
    Binary,      // byte-wise reading; creates an empty file when it is missing
    BinaryRead,  // byte-wise reading; the file must exist
};

enum FileAttribute : std::uint32_t {
    kAttrNormal = 0,
    kAttrReadOnly = 1,
    kAttrHidden = 2,
    kAttrSystem = 4,
    kAttrDirectory = 16,
};

// Whether names that differ only in letter case name one file (Windows) or two (a Linux folder).
enum class NameCase { Ignored, Significant };

struct DirEntry {
    std::string name;  // name only, no folder
    // What a listing's filter looks at: directory, hidden and system.
    std::uint32_t attributes = kAttrNormal;
    // The entry's own name, spelt as the file system that listed it holds it, when `name` only
    // resembles it ("?" for what the code page cannot hold); empty when `name` is the name itself.
    // A path made from such a `name` leads to another file or to none.
    std::string realName = {};
};

// One open file. Errors are RuntimeError.
class File {
public:
    virtual ~File() = default;
    // Reads up to size bytes at the current position; returns how many were read (0 at the end).
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual std::uint64_t length() = 0;
    // Makes what was written durable before the file is closed.
    virtual void close() = 0;
};

class FileSystem;

// An exclusive hold on updates of one file, among all processes: while it lives, no other hold on
// the same file is granted. Released when destroyed.
class FileUpdateLock {
public:
    virtual ~FileUpdateLock() = default;
};

// Files of one folder that are about to be read one after another, whole, in a known order. A
// file system may bring them into memory ahead of the reader, or read them whole ahead of it, and
// open them more cheaply than by path; none of this changes what a read returns or whether it
// fails, but for a file changed in the moment between: it may be read as it was.
class FolderReader {
public:
    // Entries of the folder's listing; they must stay as they are until this object is gone.
    FolderReader(FileSystem& files, std::string folder, std::vector<const DirEntry*>&& entries);
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    // Ends whatever reading ahead is still under way.
    virtual ~FolderReader() = default;

    // Opens the entry at this position of the list for reading; the reader has come to it. An
    // entry listed by its own name opens as open(folder + name, BinaryRead) does and throws
    // RuntimeError as that open does. One listed by a likeness of its name is opened by its real
    // name, never by the likeness; a file system that cannot do that fails with kFileNotFound.
    virtual std::unique_ptr<File> open(std::size_t index);

protected:
    FileSystem& files_;
    const std::string folder_;
    const std::vector<const DirEntry*> entries_;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Throws RuntimeError: kFileNotFound, kPathNotFound, kPermissionDenied, kPathFileAccessError.
    virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;

    // Size of a file by path; throws RuntimeError(kFileNotFound) when it is missing.
    virtual std::uint64_t fileLength(const std::string& path) = 0;

    // The entries of a folder, without "." and "..", in no particular order; nullopt when the
    // folder is missing or cannot be listed.
    virtual std::optional<std::vector<DirEntry>> listFolder(const std::string& folder) = 0;

    // Replaces (or creates) a file with the given content so that, whatever happens, the file is
    // either its old or its new version, never partial. The new version is private, as after
    // makePrivate: everything the program saves is the user's alone. A link at the path is
    // refused, never written through. Throws RuntimeError on failure.
    virtual void replaceFile(const std::string& path, std::string_view content) = 0;

    // Waits until no other process holds the update lock of the file at `path`, then takes it.
    // Whoever reads a file, changes it and replaces it holds the lock throughout, so that no
    // other update of the file falls in between and is lost. The file need not exist. Throws
    // RuntimeError when the lock cannot be had.
    virtual std::unique_ptr<FileUpdateLock> lockForUpdate(const std::string& path) = 0;

    // Lets only the current user read and write the file (it holds a secret). False when the file system cannot do it,
    // and for a link: what it leads to is never changed.
    virtual bool makePrivate(const std::string& path) = 0;

    // Whether names that differ only in letter case are one file here or two.
    virtual NameCase nameCase() const = 0;

    // The listed files `entries` of `folder` (a path ending in a separator), for a reader that
    // reads them whole in this order. A file system that can do no better opens each by its path.
    virtual std::unique_ptr<FolderReader> readInOrder(const std::string& folder,
                                                      std::vector<const DirEntry*>&& entries) {
        return std::make_unique<FolderReader>(*this, folder, std::move(entries));
    }

    // Whether a symbolic link stands at the path itself. A file system without links has none.
    virtual bool isLink(const std::string&) { return false; }

    // Whether the file at the path is not the user's alone: another account owns it, or it has a
    // second name (a hard link) that may lie where others reach it. False for a missing file and
    // where the file system cannot tell.
    virtual bool isShared(const std::string&) { return false; }

    // Removes what replaceFile calls on this path left behind when their process was killed: their
    // temporary files, none of a writer still running. Call it before this process writes the
    // file. Returns how many were removed; a file system whose replacements leave nothing behind
    // removes none.
    virtual int removeStaleTemporaries(const std::string&) { return 0; }
};

}  // namespace korvalen::platform
