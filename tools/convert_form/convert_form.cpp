// Converts the text form of a form description into the binary form stream the programs link
// in. Malformed text, or a file that cannot be read or written, ends it with a message on
// standard error (for a file, the system's reason) and status 1; the output is then left as it
// was.
//   convert_form <text description> <binary stream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "FormParser.h"
#include "FormWriter.h"

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

std::string ReadFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        fail("cannot be opened");
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0) {
            text.append(block, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            errno = error;
            fail("cannot be read");
        }
    }
    ::close(fd);
    return text;
}

// What a path names, in the words of the refusal, for anything but a regular file.
const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The output is a stream file: only a regular file, or nothing yet, is replaced. A device, FIFO,
// socket or directory of that name (/dev/null given by mistake, as root) is refused, and so is a
// link to one; a link to a regular file, or to nothing, is itself replaced by the new file, and
// the file it points to stays as it was.
void check_replaceable(const char* path)
{
    struct stat st;
    if (::lstat(path, &st) == -1) {
        if (errno == ENOENT)
            return;
        fail("cannot be looked at");
    }
    if (S_ISREG(st.st_mode))
        return;
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path, &st) == -1) {
            if (errno == ENOENT)
                return;
            fail("cannot be looked at");
        }
        if (S_ISREG(st.st_mode))
            return;
        throw std::runtime_error(std::string("is a link to ") + kind_of(st.st_mode) +
                                 ", not to a regular file: not replaced");
    }
    throw std::runtime_error(std::string("is ") + kind_of(st.st_mode) + ", not a regular file: not replaced");
}

// A file of this process's own beside the output, so that the output is replaced in one step
// (the build never sees half a stream) and a failure touches nothing but this file: whatever
// the output path names, it is left as it was.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& beside)
    {
        for (int attempt = 0; fd_ == -1; ++attempt) {
            path_ = beside + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ == -1 && (errno != EEXIST || attempt == 99))
                fail("cannot be written");
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ != -1)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    void write(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n >= 0)
                done += static_cast<std::size_t>(n);
            else if (errno != EINTR)
                fail("cannot be written");
        }
        const int fd = fd_;
        fd_ = -1;
        // Some file systems only report a full disk or a lost server here.
        if (::close(fd) == -1)
            fail("cannot be written");
    }

    void rename_to(const char* path)
    {
        if (std::rename(path_.c_str(), path) == -1)
            fail("cannot be replaced");
        path_.clear();
    }

private:
    std::string path_;
    int fd_ = -1;
};

void WriteFile(const char* path, const std::string& bytes)
{
    check_replaceable(path);
    TemporaryFile file(path);
    file.write(bytes);
    file.rename_to(path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: convert_form <text description> <binary stream>\n");
        return 2;
    }
    const char* path = argv[1];
    try {
        const std::string stream = WriteFormStream(ParseFormText(ReadFile(path)));
        path = argv[2];
        WriteFile(path, stream);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "convert_form: %s: %s\n", path, error.what());
        return 1;
    }
    return 0;
}
