#include "karvelon/ingress/accettazione.hpp"

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <semaphore>
#include <system_error>
#include <thread>

#include "fili_di_connessione.hpp"

namespace karvelon::ingress {
namespace {

using Semaforo = std::counting_semaphore<>;

// Gives the connection's place back when its thread ends.
struct Posto {
  std::shared_ptr<Semaforo> semaforo;
  Posto(const Posto&) = delete;
  Posto& operator=(const Posto&) = delete;
  Posto(Posto&& altro) noexcept = default;
  explicit Posto(std::shared_ptr<Semaforo> s) : semaforo(std::move(s)) {}
  ~Posto() {
    if (semaforo) semaforo->release();
  }
};

// Failures that will not go away at once: out of descriptors or memory.
bool manca_una_risorsa(int codice) {
  return codice == EMFILE || codice == ENFILE || codice == ENOBUFS || codice == ENOMEM;
}

constexpr int FALLIMENTI_PRIMA_DELLA_PAUSA = 8;

// How long a thread that finished its connection waits for the next one.
constexpr std::chrono::milliseconds ATTESA_DI_UN_FILO_LIBERO{5000};

// Connection threads get 2 MiB stacks, not the 8 MiB the stack limit would
// give them: a connection needs little, and smaller stacks are cheaper to map
// and more of them stay in the C library's cache of freed stacks.
constexpr std::size_t PILA_DI_CONNESSIONE = 2 * 1024 * 1024;

void pila_predefinita(std::size_t dimensione) {
  pthread_attr_t attributi;
  if (::pthread_attr_init(&attributi) != 0) return;
  if (::pthread_attr_setstacksize(&attributi, dimensione) == 0) ::pthread_setattr_default_np(&attributi);
  ::pthread_attr_destroy(&attributi);
}

}  // namespace

void accetta_per_sempre(const Descrittore& ascolto, std::shared_ptr<motore::Deposito> deposito,
                        std::optional<std::string> destinazione, Protezione proteggi, Limiti limiti) {
  pila_predefinita(PILA_DI_CONNESSIONE);
  auto semaforo = std::make_shared<Semaforo>(static_cast<std::ptrdiff_t>(limiti.max_connessioni));
  const auto protezione = std::make_shared<const Protezione>(std::move(proteggi));
  const auto fili = FiliDiConnessione::nuovi(ATTESA_DI_UN_FILO_LIBERO);
  int fallimenti_di_fila = 0;
  for (;;) {
    semaforo->acquire();
    Posto posto(semaforo);
    Descrittore connessione(::accept4(ascolto.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connessione.valido()) {
      const int codice = errno;
      if (codice == EINTR || codice == ECONNABORTED) continue;
      if (manca_una_risorsa(codice) || ++fallimenti_di_fila >= FALLIMENTI_PRIMA_DELLA_PAUSA) {
        fallimenti_di_fila = 0;
        std::this_thread::sleep_for(limiti.pausa_accettazione);
      }
      continue;
    }
    fallimenti_di_fila = 0;
    try {
      fili->esegui([connessione = std::move(connessione), posto = std::move(posto), deposito, destinazione,
                    protezione, limiti]() mutable noexcept {
        try {
          (void)servi(std::move(connessione), deposito, destinazione, *protezione, limiti);
        } catch (...) {
          // Only this connection is lost; the process goes on serving.
        }
      });
    } catch (const std::exception&) {
      // No thread (std::system_error) or no memory for one: the connection and
      // its place went with the discarded task.
    }
  }
}

}  // namespace karvelon::ingress
