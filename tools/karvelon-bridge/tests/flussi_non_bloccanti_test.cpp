// The real karvelon-bridge program on standard streams that its client left
// non-blocking: a read or a write that would block is waited for, and no
// request or response is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "processo_figlio.hpp"

namespace karvelon {
namespace {

const std::string PROGRAMMA = KARVELON_BIN_DIR "/karvelon-bridge";

std::string salute(int n) { return R"({"operazione":"health","correlationId":")" + std::to_string(n) + "\"}\n"; }
std::string risposta_salute(int n) {
  return R"({"protocolVersion":1,"success":true,"correlationId":")" + std::to_string(n) +
         R"(","status":"attivo"})" "\n";
}

// The program with its standard input and output on pipes; either end the
// program gets may be left non-blocking.
class BridgeSuTubi {
 public:
  BridgeSuTubi(bool ingresso_non_bloccante, bool uscita_non_bloccante) {
    ::signal(SIGPIPE, SIG_IGN);
    if (!test::apri_tubo(in_) || !test::apri_tubo(out_)) throw std::runtime_error("pipe");
    if (ingresso_non_bloccante) ::fcntl(in_.lettura.get(), F_SETFL, O_NONBLOCK);
    if (uscita_non_bloccante) ::fcntl(out_.scrittura.get(), F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, in_.lettura.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, out_.scrittura.get(), STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(PROGRAMMA.c_str()), nullptr};
    const int fallito = ::posix_spawn(&pid_, PROGRAMMA.c_str(), &azioni, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&azioni);
    if (fallito != 0) throw std::runtime_error("posix_spawn");
    in_.lettura.chiudi();
    out_.scrittura.chiudi();
  }
  ~BridgeSuTubi() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int stato = 0;
      ::waitpid(pid_, &stato, 0);
    }
  }

  bool scrivi(std::string_view dati) {
    while (!dati.empty()) {
      const ssize_t n = ::write(in_.scrittura.get(), dati.data(), dati.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      dati.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void chiudi_ingresso() { in_.scrittura.chiudi(); }

  // Reads until `uscita` holds `righe` lines, the output ends, or a minute passes.
  void leggi_righe(std::size_t righe) {
    while (std::count(uscita.begin(), uscita.end(), '\n') < static_cast<std::ptrdiff_t>(righe)) {
      pollfd p{out_.lettura.get(), POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return;
      char blocco[1 << 16];
      const ssize_t n = ::read(out_.lettura.get(), blocco, sizeof blocco);
      if (n <= 0) return;
      uscita.append(blocco, static_cast<std::size_t>(n));
    }
  }

  // The exit status once the program has ended (waits up to a minute).
  int stato_di_uscita() {
    for (int i = 0; i < 600; ++i) {
      int stato = 0;
      if (::waitpid(pid_, &stato, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  std::string uscita;

 private:
  test::Tubo in_, out_;
  pid_t pid_ = -1;
};

TEST(FlussiNonBloccanti, UnaRichiestaCheArrivaDopoUnaPausaEAncoraRisposta) {
  BridgeSuTubi bridge(true, false);
  ASSERT_TRUE(bridge.scrivi(salute(1)));
  bridge.leggi_righe(1);
  ASSERT_EQ(bridge.uscita, risposta_salute(1));
  // The bridge finds its input empty and has to wait for the next line.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(bridge.scrivi(salute(2)));
  bridge.leggi_righe(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(bridge.scrivi(salute(3).substr(0, 10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(bridge.scrivi(salute(3).substr(10)));
  bridge.chiudi_ingresso();
  bridge.leggi_righe(4);
  EXPECT_EQ(bridge.uscita, risposta_salute(1) + risposta_salute(2) + risposta_salute(3));
  EXPECT_EQ(bridge.stato_di_uscita(), 0);
}

TEST(FlussiNonBloccanti, UnaUscitaPienaSiAttendeSenzaPerdereRisposte) {
  // Far more answers than a pipe holds, while the client reads nothing.
  constexpr int RICHIESTE = 4000;
  std::string ingresso, attesa;
  for (int i = 0; i < RICHIESTE; ++i) {
    ingresso += salute(i);
    attesa += risposta_salute(i);
  }
  ASSERT_GT(attesa.size(), 4u << 16);
  BridgeSuTubi bridge(false, true);
  std::thread mittente([&] {
    bridge.scrivi(ingresso);
    bridge.chiudi_ingresso();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bridge.leggi_righe(RICHIESTE + 1);
  mittente.join();
  EXPECT_EQ(bridge.uscita.size(), attesa.size());
  EXPECT_TRUE(bridge.uscita == attesa);
  EXPECT_EQ(bridge.stato_di_uscita(), 0);
}

TEST(FlussiNonBloccanti, EntrambiNonBloccanti) {
  constexpr int RICHIESTE = 3000;
  std::string ingresso, attesa;
  for (int i = 0; i < RICHIESTE; ++i) {
    ingresso += salute(i);
    attesa += risposta_salute(i);
  }
  BridgeSuTubi bridge(true, true);
  std::thread mittente([&] {
    // In pieces with pauses, so the bridge finds its input empty now and then.
    for (std::size_t da = 0; da < ingresso.size(); da += 50000) {
      bridge.scrivi(std::string_view(ingresso).substr(da, 50000));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bridge.chiudi_ingresso();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bridge.leggi_righe(RICHIESTE + 1);
  mittente.join();
  EXPECT_TRUE(bridge.uscita == attesa) << bridge.uscita.size() << " of " << attesa.size() << " bytes";
  EXPECT_EQ(bridge.stato_di_uscita(), 0);
}

}  // namespace
}  // namespace karvelon
