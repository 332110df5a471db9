// Writing a file the user named, so that what the path names is treated for
// what it is:
//  - a regular file, or a name that does not exist yet, is written into a new
//    temporary file beside it (a unique name made with O_EXCL, so nothing
//    planted there is followed) and renamed over the target only once it is
//    complete; a replaced file keeps its permission bits, a new one gets
//    those the umask leaves; a link to a regular file is written through;
//  - a stream (a FIFO, a character device, this program's standard output)
//    is written in place;
//  - anything else (a folder, a socket, a block device) is refused;
//  - "-" is standard output.
// A folder variant writes files into a folder held open without following
// links, for writing many files side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class OutputFile {
  public:
    enum class Kind {
        None,            // not open
        File,            // a temporary file that becomes the target on commit
        Stream,          // the target itself, written in place
        StandardOutput,  // this program's standard output
    };
    struct Options {
        bool dashIsStandardOutput = true;  // "-" names standard output
        bool regularFileOnly = false;      // refuse streams and standard output too
    };

    explicit OutputFile(std::string path);
    OutputFile(std::string path, Options options);
    // A file called `name` inside the folder open as `folder`: only a regular
    // file is replaced, and nothing is followed through a link.
    OutputFile(int folder, std::string name);
    // An output that was not committed is abandoned: its temporary file goes.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Decides what the path names and opens it. False with error() set.
    bool open();
    // Writes every byte. False with error() set; later writes do nothing.
    bool write(const void* data, size_t size);
    // Makes the output final: a file is flushed to the disk and renamed over
    // the target, a stream closed. False with error() set; a file's target is
    // then left as it was.
    bool commit();

    Kind kind() const { return kind_; }
    bool failed() const { return !error_.empty(); }
    // Why it failed, for the user ("it is a folder", "No space left on device").
    const std::string& error() const { return error_; }

  private:
    bool fail(std::string why);
    bool openTemporary(const std::string& directory, const std::string& base, int mode);
    void discardTemporary();

    std::string path_;
    Options options_;
    int folder_ = -1;     // the folder variant: where name_ lives
    std::string target_;  // what the temporary file is renamed to
    std::string temporary_;
    int fd_ = -1;
    Kind kind_ = Kind::None;
    std::string error_;
};

// A folder for OutputFile's folder variant: every part of the path is opened
// without following a symbolic link and created when missing (mode 0777 less
// the umask). A folder that is a link, or runs through one, is refused.
class OutputFolder {
  public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // False with a message for the user.
    bool open(const std::string& path, std::string& error);
    int descriptor() const { return fd_; }

  private:
    int fd_ = -1;
};

// What became of writing a whole buffer to a path.
enum class OutputStatus {
    Written,
    CannotCreate,  // the output could not be opened
    WriteFailed,   // writing or committing failed; a file's target is left as it was
};
// Writes the bytes to the path through OutputFile in one write and commits.
// When given, `why` receives the reason of a failure (empty on success).
OutputStatus WriteOutput(const std::string& path, std::span<const uint8_t> bytes, std::string* why = nullptr);
