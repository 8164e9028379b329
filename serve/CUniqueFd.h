#pragma once

#include <unistd.h>

namespace velmar::serve {

// Owns one file descriptor and closes it at the end; -1 for none.
class CUniqueFd {
public:
    explicit CUniqueFd(int f = -1) : fd(f) {}
    ~CUniqueFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int fd = -1;
};

}  // namespace velmar::serve
