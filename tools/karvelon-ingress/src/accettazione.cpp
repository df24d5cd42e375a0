#include "karvelon/io/deadline.hpp"
#include "karvelon/io/descriptor.hpp"
#include "accettazione.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <semaphore>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "bilancio_corpi.hpp"
#include "descrittori_disponibili.hpp"
#include "fili_di_connessione.hpp"
#include "richiesta.hpp"
#include "risposta.hpp"
#include "lettore_bufferizzato.hpp"
#include "lettura_richiesta.hpp"

namespace karvelon::ingress {
namespace {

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

// Everything a connection thread is given. Shared with the accepting thread
// until the thread has started, so that the connection is still at hand to
// be answered when no thread can be.
struct Consegna {
  io::Descriptor connessione;
  Accoglienza accoglienza;
};

// Serves the connection on a thread of `fili`, giving `posto` back when done.
// False when no thread could be started: the connection is still in `consegna`.
template <class Posto>
bool affida(FiliDiConnessione& fili, const std::shared_ptr<Consegna>& consegna, Posto posto,
            const std::shared_ptr<motore::Deposito>& deposito, const std::optional<std::string>& destinazione,
            const std::shared_ptr<const Protezione>& protezione, const Limiti& limiti) {
  try {
    fili.esegui([consegna, posto = std::move(posto), deposito, destinazione, protezione, limiti]() mutable noexcept {
      try {
        (void)servi(std::move(consegna->connessione), deposito, destinazione, *protezione, limiti,
                    std::move(consegna->accoglienza));
      } catch (...) {
        // Only this connection is lost; the process goes on serving.
      }
    });
    return true;
  } catch (const std::exception&) {
    return false;  // no thread (std::system_error) or no memory for one
  }
}

// Writes as much of an answer as the socket takes at once, without waiting,
// and shuts the sending side.
void rispondi_senza_attendere(int fd, int stato, std::string_view messaggio) {
  const std::string risposta = formatta_risposta(stato, errore_json(messaggio),
                                                 stato == 503 ? RIPROVA_TRA_UN_SECONDO : std::string_view{});
  std::string_view resto = risposta;
  while (!resto.empty()) {
    const ssize_t n = ::send(fd, resto.data(), resto.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
}

// What the descriptors allow, with the message when it is less than asked.
Ripartizione adatta_ai_descrittori(const Limiti& limiti, bool con_destinazione) {
  const Ripartizione voluta{limiti.max_connessioni, limiti.max_in_attesa};
  const auto limite = alza_limite_descrittori();
  if (!limite) return voluta;
  const std::size_t occupati = descrittori_aperti() + DESCRITTORI_DI_RISERVA;
  const std::size_t disponibili = *limite > occupati ? *limite - occupati : 0;
  // A served connection holds its socket and a reading handle, and one more
  // socket while it forwards.
  const Ripartizione data = ripartisci_descrittori(disponibili, con_destinazione ? 3 : 2, voluta.posti,
                                                   voluta.in_attesa);
  if (const std::string avviso = avviso_limiti_ridotti(*limite, voluta, data); !avviso.empty()) {
    std::fputs(avviso.c_str(), stderr);
    std::fflush(stderr);
  }
  return data;
}

// ---------------------------------------------------------------------------
// One thread per connection from the start; used when the descriptors for the
// waiting room cannot be had.

[[noreturn]] void accetta_uno_per_filo(const io::Descriptor& ascolto, std::shared_ptr<motore::Deposito> deposito,
                                       std::optional<std::string> destinazione,
                                       std::shared_ptr<const Protezione> protezione, Limiti limiti,
                                       std::size_t posti, std::shared_ptr<BilancioCorpi> bilancio) {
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
  auto semaforo = std::make_shared<Semaforo>(static_cast<std::ptrdiff_t>(posti));
  const auto fili = FiliDiConnessione::nuovi(ATTESA_DI_UN_FILO_LIBERO);
  int fallimenti_di_fila = 0;
  for (;;) {
    semaforo->acquire();
    Posto posto(semaforo);
    io::Descriptor connessione(::accept4(ascolto.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connessione.valid()) {
      const int codice = errno;
      if (codice == EINTR || codice == ECONNABORTED) continue;
      if (manca_una_risorsa(codice) || ++fallimenti_di_fila >= FALLIMENTI_PRIMA_DELLA_PAUSA) {
        fallimenti_di_fila = 0;
        std::this_thread::sleep_for(limiti.pausa_accettazione);
      }
      continue;
    }
    fallimenti_di_fila = 0;
    auto consegna = std::make_shared<Consegna>(Consegna{std::move(connessione), {io::Clock::now(), {}, bilancio}});
    if (!affida(*fili, consegna, std::move(posto), deposito, destinazione, protezione, limiti)) {
      rispondi_senza_attendere(consegna->connessione.get(), 503, NESSUN_FILO);
      char scarto[4096];  // what has come already, so that closing does not reset the answer
      while (::recv(consegna->connessione.get(), scarto, sizeof scarto, MSG_DONTWAIT) > 0) {
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The waiting room: the accepting thread reads heads itself, with epoll.

// Told by connection threads when they give their place back.
struct Restituzioni {
  io::Descriptor evento;  // an eventfd
  void segnala() const noexcept {
    const std::uint64_t uno = 1;
    (void)!::write(evento.get(), &uno, sizeof uno);
  }
};

// A place held by a connection thread; given back when the thread is done.
struct PostoDiFilo {
  std::shared_ptr<const Restituzioni> restituzioni;
  PostoDiFilo(const PostoDiFilo&) = delete;
  PostoDiFilo& operator=(const PostoDiFilo&) = delete;
  PostoDiFilo(PostoDiFilo&&) noexcept = default;
  explicit PostoDiFilo(std::shared_ptr<const Restituzioni> r) : restituzioni(std::move(r)) {}
  ~PostoDiFilo() {
    if (restituzioni) restituzioni->segnala();
  }
};

class SalaDAttesa {
 public:
  SalaDAttesa(const io::Descriptor& ascolto, io::Descriptor epoll, std::shared_ptr<const Restituzioni> restituzioni,
              std::shared_ptr<motore::Deposito> deposito, std::optional<std::string> destinazione,
              std::shared_ptr<const Protezione> protezione, Limiti limiti, Ripartizione ripartizione,
              std::shared_ptr<BilancioCorpi> bilancio)
      : ascolto_(ascolto.get()),
        epoll_(std::move(epoll)),
        restituzioni_(std::move(restituzioni)),
        deposito_(std::move(deposito)),
        destinazione_(std::move(destinazione)),
        protezione_(std::move(protezione)),
        limiti_(limiti),
        posti_liberi_(ripartizione.posti),
        max_testate_con_posto_(ripartizione.posti - ripartizione.posti / 4),
        capienza_(ripartizione.posti + ripartizione.in_attesa),
        bilancio_(std::move(bilancio)),
        fili_(FiliDiConnessione::nuovi(ATTESA_DI_UN_FILO_LIBERO)) {}

  bool prepara() {
    const int flag = ::fcntl(ascolto_, F_GETFL);
    if (flag < 0 || ::fcntl(ascolto_, F_SETFL, flag | O_NONBLOCK) != 0) return false;
    return osserva(ascolto_, EPOLL_CTL_ADD) && osserva(restituzioni_->evento.get(), EPOLL_CTL_ADD);
  }

  [[noreturn]] void gira() {
    epoll_event eventi[256];
    for (;;) {
      const int n = ::epoll_wait(epoll_.get(), eventi, 256, attesa_ms());
      for (int i = 0; i < n; ++i) {
        const int fd = eventi[i].data.fd;
        if (fd == ascolto_) {
          accetta();
        } else if (fd == restituzioni_->evento.get()) {
          std::uint64_t quanti = 0;
          if (::read(fd, &quanti, sizeof quanti) == sizeof quanti) {
            posti_liberi_ += quanti;
            in_filo_ -= quanti;
          }
        } else {
          leggi(fd);
        }
      }
      scadenze();
      distribuisci_posti();
      regola_ascolto();
    }
  }

 private:
  enum class Stato { Testata, Pronta, Scarico };

  struct Ospite {
    io::Descriptor connessione;
    io::Deadline inizio;
    io::Deadline scadenza;  // of the head, or of discarding
    std::string letti;
    std::size_t scartati = 0;
    Stato stato = Stato::Testata;
    bool posto = false;
  };

  using Chiave = std::pair<io::Deadline, int>;

  bool osserva(int fd, int operazione) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    return ::epoll_ctl(epoll_.get(), operazione, fd, &e) == 0;
  }
  void smetti(int fd) { ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr); }

  std::size_t aperte() const { return ospiti_.size() + in_filo_; }

  int attesa_ms() const {
    std::optional<io::Deadline> prossima;
    if (!scadenze_.empty()) prossima = scadenze_.begin()->first;
    if (ascolto_in_pausa_ && (!prossima || ripresa_ < *prossima)) prossima = ripresa_;
    if (!prossima) return -1;
    const auto resto = std::chrono::ceil<std::chrono::milliseconds>(*prossima - io::Clock::now()).count();
    return resto <= 0 ? 0 : static_cast<int>(std::min<long long>(resto, 60000));
  }

  // Room can be made for a new connection when one is being drained or
  // still waits for its head.
  bool si_puo_fare_posto() const { return !scarichi_.empty() || !testate_.empty(); }

  void accetta() {
    for (int fallimenti = 0; !ascolto_in_pausa_;) {
      if (aperte() >= capienza_ && !si_puo_fare_posto()) return;
      io::Descriptor connessione(::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC));
      if (!connessione.valid()) {
        const int codice = errno;
        if (codice == EAGAIN || codice == EWOULDBLOCK) return;
        if (codice == EINTR || codice == ECONNABORTED) continue;
        if (manca_una_risorsa(codice) || ++fallimenti >= FALLIMENTI_PRIMA_DELLA_PAUSA) pausa_ascolto();
        continue;
      }
      if (aperte() >= capienza_) fai_posto_a_una_nuova();
      const int fd = connessione.get();
      if (!osserva(fd, EPOLL_CTL_ADD)) continue;  // closed again at once
      const io::Deadline adesso = io::Clock::now();
      Ospite& o = ospiti_[fd];
      o.connessione = std::move(connessione);
      o.inizio = adesso;
      o.scadenza = std::min(adesso + limiti_.tempo_testata, adesso + limiti_.tempo_richiesta);
      scadenze_.insert({o.scadenza, fd});
      testate_.insert({o.inizio, fd});
      if (posto_per_una_testata()) {
        dai_posto(fd, o);
      } else {
        testate_senza_posto_.insert({o.inizio, fd});
      }
      leggi(fd);  // the head has often come with the connection
    }
  }

  // At capacity: a connection already answered stops being drained, or else
  // the head that has waited longest is answered and closed at once.
  void fai_posto_a_una_nuova() {
    if (!scarichi_.empty()) {
      chiudi(scarichi_.begin()->second);
    } else if (!testate_.empty()) {
      manda_via(testate_.begin()->second, 400, TESTATA_SCADUTA, false);
    }
  }

  void pausa_ascolto() {
    ascolto_in_pausa_ = true;
    ripresa_ = io::Clock::now() + limiti_.pausa_accettazione;
    smetti(ascolto_);
    ascolto_osservato_ = false;
  }

  // Listens only while a new connection can be taken.
  void regola_ascolto() {
    if (ascolto_in_pausa_ && io::Clock::now() >= ripresa_) ascolto_in_pausa_ = false;
    const bool volere = !ascolto_in_pausa_ && (aperte() < capienza_ || si_puo_fare_posto());
    if (volere != ascolto_osservato_) {
      if (volere) {
        osserva(ascolto_, EPOLL_CTL_ADD);
      } else {
        smetti(ascolto_);
      }
      ascolto_osservato_ = volere;
    }
  }

  bool posto_per_una_testata() const {
    return posti_liberi_ > 0 && testate_con_posto_.size() < max_testate_con_posto_;
  }

  void dai_posto(int fd, Ospite& o) {
    --posti_liberi_;
    o.posto = true;
    testate_senza_posto_.erase({o.inizio, fd});
    if (o.stato == Stato::Testata) testate_con_posto_.insert({o.inizio, fd});
  }

  // The connection leaves the head sets.
  void non_piu_testata(int fd, const Ospite& o) {
    scadenze_.erase({o.scadenza, fd});
    testate_.erase({o.inizio, fd});
    testate_con_posto_.erase({o.inizio, fd});
    testate_senza_posto_.erase({o.inizio, fd});
  }

  void leggi(int fd) {
    auto it = ospiti_.find(fd);
    if (it == ospiti_.end()) return;
    Ospite& o = it->second;
    if (o.stato == Stato::Scarico) {
      scarta(fd, o);
      return;
    }
    if (o.stato != Stato::Testata) return;
    char blocco[LettoreBufferizzato::CAPACITA];
    const std::size_t spazio = LettoreBufferizzato::CAPACITA - o.letti.size();
    const ssize_t n = ::recv(fd, blocco, spazio, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // The end of the stream, an error, a full buffer or a whole head: the
    // connection's thread takes it from here and finds what happened.
    if (n > 0) o.letti.append(blocco, static_cast<std::size_t>(n));
    if (n > 0 && o.letti.size() < LettoreBufferizzato::CAPACITA && !testata_decisa(o.letti, limiti_)) return;
    o.stato = Stato::Pronta;
    smetti(fd);
    non_piu_testata(fd, o);
    if (!o.posto) {
      if (posti_liberi_ > 0) {
        dai_posto(fd, o);
      } else if (!testate_con_posto_.empty()) {
        // The place of the head that has waited longest goes to this one.
        const int altra = testate_con_posto_.begin()->second;
        manda_via(altra, 400, TESTATA_SCADUTA);
        dai_posto(fd, o);
      } else {
        pronte_.push_back(fd);
        return;
      }
    }
    avvia(fd);
  }

  // Hands the connection, which holds a place, to a thread of its own.
  void avvia(int fd) {
    auto it = ospiti_.find(fd);
    if (it == ospiti_.end()) return;
    Ospite& o = it->second;
    auto consegna = std::make_shared<Consegna>(
        Consegna{std::move(o.connessione), {o.inizio, std::move(o.letti), bilancio_}});
    ospiti_.erase(it);
    ++in_filo_;
    if (affida(*fili_, consegna, PostoDiFilo(restituzioni_), deposito_, destinazione_, protezione_, limiti_)) {
      return;
    }
    // The place came back with the discarded task; the connection did not.
    Ospite& ancora = ospiti_[fd];
    ancora.connessione = std::move(consegna->connessione);
    ancora.inizio = consegna->accoglienza.inizio.value_or(io::Clock::now());
    congeda(fd, ancora, 503, NESSUN_FILO);
  }

  // Answers a connection held here and turns it to discarding (or closes it).
  void manda_via(int fd, int stato, std::string_view messaggio, bool scarica = true) {
    auto it = ospiti_.find(fd);
    if (it == ospiti_.end()) return;
    Ospite& o = it->second;
    if (o.stato == Stato::Testata) non_piu_testata(fd, o);
    if (o.posto) {
      o.posto = false;
      ++posti_liberi_;
    }
    congeda(fd, o, stato, messaggio, scarica);
  }

  void congeda(int fd, Ospite& o, int stato, std::string_view messaggio, bool scarica = true) {
    rispondi_senza_attendere(fd, stato, messaggio);
    o.stato = Stato::Scarico;
    o.letti = {};
    o.scartati = 0;
    o.scadenza = io::Clock::now() + limiti_.tempo_scarico;
    if (!scarica || limiti_.tempo_scarico.count() == 0 || limiti_.max_scarico == 0) {
      chiudi(fd);
      return;
    }
    osserva(fd, EPOLL_CTL_ADD);  // it may have been left out while waiting for a place
    scadenze_.insert({o.scadenza, fd});
    scarichi_.insert({o.scadenza, fd});
  }

  // Reads and drops what a client sends after its answer, until it closes.
  void scarta(int fd, Ospite& o) {
    char blocco[8192];
    for (;;) {
      const std::size_t quanti = std::min(sizeof blocco, limiti_.max_scarico - o.scartati);
      const ssize_t n = ::recv(fd, blocco, quanti, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) break;
      o.scartati += static_cast<std::size_t>(n);
      if (o.scartati >= limiti_.max_scarico) break;
    }
    chiudi(fd);
  }

  // Closing also takes the descriptor out of the epoll set.
  void chiudi(int fd) {
    auto it = ospiti_.find(fd);
    if (it == ospiti_.end()) return;
    if (it->second.stato == Stato::Scarico) {
      scadenze_.erase({it->second.scadenza, fd});
      scarichi_.erase({it->second.scadenza, fd});
    }
    ospiti_.erase(it);
  }

  void scadenze() {
    const io::Deadline adesso = io::Clock::now();
    while (!scadenze_.empty() && scadenze_.begin()->first <= adesso) {
      const int fd = scadenze_.begin()->second;
      auto it = ospiti_.find(fd);
      if (it == ospiti_.end()) {
        scadenze_.erase(scadenze_.begin());
        continue;
      }
      if (it->second.stato == Stato::Scarico) {
        chiudi(fd);
      } else {
        manda_via(fd, 400, TESTATA_SCADUTA);
      }
    }
  }

  // Free places go to heads that are in, then to heads still coming.
  void distribuisci_posti() {
    while (posti_liberi_ > 0 && !pronte_.empty()) {
      const int fd = pronte_.front();
      pronte_.pop_front();
      auto it = ospiti_.find(fd);
      if (it == ospiti_.end() || it->second.stato != Stato::Pronta) continue;
      dai_posto(fd, it->second);
      avvia(fd);
    }
    while (posto_per_una_testata() && !testate_senza_posto_.empty()) {
      const int fd = testate_senza_posto_.begin()->second;
      dai_posto(fd, ospiti_[fd]);
    }
  }

  const int ascolto_;
  io::Descriptor epoll_;
  std::shared_ptr<const Restituzioni> restituzioni_;
  std::shared_ptr<motore::Deposito> deposito_;
  std::optional<std::string> destinazione_;
  std::shared_ptr<const Protezione> protezione_;
  const Limiti limiti_;
  std::size_t posti_liberi_;
  // Heads still coming hold at most three quarters of the places: the rest
  // are kept for heads that are in.
  const std::size_t max_testate_con_posto_;
  const std::size_t capienza_;
  std::shared_ptr<BilancioCorpi> bilancio_;
  std::shared_ptr<FiliDiConnessione> fili_;

  std::unordered_map<int, Ospite> ospiti_;
  std::set<Chiave> scadenze_;            // heads and discards, by deadline
  std::set<Chiave> testate_;             // heads still coming, oldest first
  std::set<Chiave> testate_con_posto_;   // those of them that hold a place
  std::set<Chiave> testate_senza_posto_;  // and those that do not
  std::set<Chiave> scarichi_;            // answered, being drained
  std::deque<int> pronte_;               // heads in, waiting for a place
  std::size_t in_filo_ = 0;              // connections on their threads
  bool ascolto_osservato_ = true;
  bool ascolto_in_pausa_ = false;
  io::Deadline ripresa_{};
};

}  // namespace

void accetta_per_sempre(const io::Descriptor& ascolto, std::shared_ptr<motore::Deposito> deposito,
                        std::optional<std::string> destinazione, Protezione proteggi, Limiti limiti) {
  pila_predefinita(PILA_DI_CONNESSIONE);
  // Bodies of a mebibyte or more get pages of their own, given back to the
  // system when the request is done, so that the memory held follows the
  // bound on body bytes.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const Ripartizione ripartizione = adatta_ai_descrittori(limiti, destinazione.has_value());
  const auto protezione = std::make_shared<const Protezione>(std::move(proteggi));
  auto bilancio = std::make_shared<BilancioCorpi>(limiti.max_corpi);

  // The waiting room needs two descriptors and room for at least one
  // connection beside them; without them, one thread per connection.
  io::Descriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
  auto restituzioni = std::make_shared<Restituzioni>();
  if (epoll.valid()) restituzioni->evento = io::Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const auto limite = alza_limite_descrittori();
  const bool spazio = !limite || descrittori_aperti() + 3 <= *limite;
  if (epoll.valid() && restituzioni->evento.valid() && spazio) {
    SalaDAttesa sala(ascolto, std::move(epoll), restituzioni, deposito, destinazione, protezione, limiti,
                     ripartizione, bilancio);
    if (sala.prepara()) sala.gira();
  }
  epoll.close();
  restituzioni.reset();
  accetta_uno_per_filo(ascolto, std::move(deposito), std::move(destinazione), protezione, limiti,
                       ripartizione.posti, std::move(bilancio));
}

}  // namespace karvelon::ingress
