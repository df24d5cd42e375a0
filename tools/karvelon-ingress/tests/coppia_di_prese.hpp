// A connected pair of stream sockets: one end for the code under test, the
// other for the test playing the client.
#pragma once

#include <sys/socket.h>

#include <stdexcept>

#include "karvelon/io/descriptor.hpp"
#include "prese_di_prova.hpp"

namespace karvelon::ingress::prova {

struct Coppia {
  io::Descriptor server, cliente;
};

inline Coppia coppia_di_prese() {
  int fd[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) throw std::runtime_error("socketpair");
  con_tempo_massimo(fd[1]);
  return {io::Descriptor(fd[0]), io::Descriptor(fd[1])};
}

}  // namespace karvelon::ingress::prova
