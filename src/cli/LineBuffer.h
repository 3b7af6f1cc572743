#pragma once

#include <cstddef>
#include <string>

namespace lw {

// Input read in chunks, given back a line at a time: each line without its end ("\n", or the
// "\r\n" a Windows console or file sends), and once the input has ended what is left after the
// last line end.
class LineBuffer {
public:
    void Append(const char* bytes, std::size_t n) { buffer_.append(bytes, n); }
    void End() { ended_ = true; }

    // True with the next line taken; false when more must be read first, or when the input has
    // ended and nothing is left (Ended()).
    bool Take(std::string& line)
    {
        if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (!ended_ || buffer_.empty())
            return false;
        line = std::move(buffer_);
        buffer_.clear();
        return true;
    }
    bool Ended() const { return ended_; }

private:
    std::string buffer_;
    bool ended_ = false;
};

} // namespace lw
