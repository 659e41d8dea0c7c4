// SPDX-License-Identifier: Zlib
// The test's own Wayland connection, made by a program of its own that the
// harness copies where the desktop's user can read it: KWin offers fake
// input only to a client whose executable it can read and hash, and the
// test program may sit in a tree that user cannot enter.
//
//   kelvor_desk_connect SOCKET
//
// Connects to SOCKET, hands the connection to the test over descriptor 3
// and stays until the test closes its end there.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

int main(int Argc, char** Argv) {
    const int Channel = 3;
    if (Argc != 2 || std::strlen(Argv[1]) >= sizeof(sockaddr_un::sun_path)) return 2;
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un A = {};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Argv[1], sizeof A.sun_path - 1);
    if (Fd < 0 || connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) return 1;
    char Byte = 0;
    iovec Io = {&Byte, 1};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr M = {};
    M.msg_iov = &Io;
    M.msg_iovlen = 1;
    M.msg_control = Control;
    M.msg_controllen = sizeof Control;
    cmsghdr* C = CMSG_FIRSTHDR(&M);
    C->cmsg_level = SOL_SOCKET;
    C->cmsg_type = SCM_RIGHTS;
    C->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(C), &Fd, sizeof(int));
    if (sendmsg(Channel, &M, 0) != 1) return 1;
    while (read(Channel, &Byte, 1) > 0) {
    }
    return 0;
}
