// The real karvelon-bridge program on standard streams that its client left
// non-blocking: a read or a write that would block is waited for, and no
// request or response is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "karvelon/io/whole.hpp"
#include "karvelon/testsupport/child_process.hpp"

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
    auto avviato = testsupport::Child::start(
        {.args = {PROGRAMMA}, .in_child = [ingresso_non_bloccante, uscita_non_bloccante] {
           if (ingresso_non_bloccante) ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
           if (uscita_non_bloccante) ::fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
         }});
    if (!avviato) throw std::runtime_error(avviato.error());
    figlio_.emplace(std::move(*avviato));
  }

  bool scrivi(std::string_view dati) { return io::write_all(figlio_->input.get(), dati).has_value(); }
  void chiudi_ingresso() { figlio_->input.close(); }
  // How many bytes each pipe holds now (F_GETPIPE_SZ on the client's ends).
  int capienza_ingresso() const { return ::fcntl(figlio_->input.get(), F_GETPIPE_SZ); }
  int capienza_uscita() const { return ::fcntl(figlio_->output.get(), F_GETPIPE_SZ); }

  // Reads until `uscita` holds `righe` lines, the output ends, or a minute passes.
  void leggi_righe(std::size_t righe) {
    while (std::count(uscita.begin(), uscita.end(), '\n') < static_cast<std::ptrdiff_t>(righe)) {
      pollfd p{figlio_->output.get(), POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return;
      char blocco[1 << 16];
      const ssize_t n = ::read(figlio_->output.get(), blocco, sizeof blocco);
      if (n <= 0) return;
      uscita.append(blocco, static_cast<std::size_t>(n));
    }
  }

  // The exit status once the program has ended (waits up to a minute).
  int stato_di_uscita() {
    const auto stato = figlio_->wait_for(std::chrono::minutes(1));
    return stato && figlio_->exited() ? *stato : -1;
  }

  std::string uscita;

 private:
  std::optional<testsupport::Child> figlio_;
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
  // Far more answers than a pipe holds (the bridge asks for pipes of 1 MiB),
  // while the client reads nothing.
  constexpr int RICHIESTE = 60000;
  std::string ingresso, attesa;
  for (int i = 0; i < RICHIESTE; ++i) {
    ingresso += salute(i);
    attesa += risposta_salute(i);
  }
  ASSERT_GT(attesa.size(), 4u << 20);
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

// A burst of requests that ends with a line and leaves nothing more to read
// is answered without the client closing its input, whatever the burst's
// size against the sizes the bridge reads in (each power of two from 4 KiB
// to 1 MiB, then the same sizes one byte longer, cut at a line's end).
TEST(FlussiNonBloccanti, UnaRafficaSenzaSeguitoEAncoraRispostaPerIntero) {
  // Lines of 64 bytes: the correlation id fills what the rest leaves.
  auto riga = [](int n) {
    std::string id = std::to_string(n);
    id.insert(0, 21 - id.size(), '0');
    return R"({"operazione":"health","correlationId":")" + id + "\"}\n";
  };
  auto risposta = [](const std::string& richiesta) {
    const std::size_t da = richiesta.find("Id\":\"") + 5;
    return R"({"protocolVersion":1,"success":true,"correlationId":")" + richiesta.substr(da, 21) +
           R"(","status":"attivo"})" "\n";
  };
  BridgeSuTubi bridge(false, false);
  int numero = 0;
  std::string attesa;
  for (const std::size_t extra : {0u, 64u})
    for (std::size_t byte = 4096; byte <= (1u << 20); byte *= 2) {
      std::string raffica;
      while (raffica.size() < byte + extra) {
        raffica += riga(numero);
        attesa += risposta(riga(numero++));
      }
      ASSERT_EQ(riga(0).size(), 64u);
      ASSERT_TRUE(bridge.scrivi(raffica));
      bridge.leggi_righe(static_cast<std::size_t>(numero));
      ASSERT_EQ(bridge.uscita.size(), attesa.size()) << byte + extra << " bytes";
    }
  EXPECT_TRUE(bridge.uscita == attesa);
  bridge.chiudi_ingresso();
  EXPECT_EQ(bridge.stato_di_uscita(), 0);
}

// A client streaming requests is read, and answered, 1 MiB per wake-up
// instead of the 64 KiB a pipe holds by default.
TEST(FlussiNonBloccanti, ITubiSonoIngranditi) {
  std::ifstream limite("/proc/sys/fs/pipe-max-size");
  unsigned long massimo = 0;
  if (!(limite >> massimo) || massimo < (1u << 20)) GTEST_SKIP() << "this system caps pipes below 1 MiB";
  BridgeSuTubi bridge(false, false);
  ASSERT_TRUE(bridge.scrivi(salute(1)));
  bridge.leggi_righe(1);
  ASSERT_EQ(bridge.uscita, risposta_salute(1));
  EXPECT_EQ(bridge.capienza_ingresso(), 1 << 20);
  EXPECT_EQ(bridge.capienza_uscita(), 1 << 20);
  bridge.chiudi_ingresso();
  EXPECT_EQ(bridge.stato_di_uscita(), 0);
}

}  // namespace
}  // namespace karvelon
