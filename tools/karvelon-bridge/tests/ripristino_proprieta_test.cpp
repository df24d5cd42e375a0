// restore(protect(x)) == x over many texts: the shared corpus split into
// documents, random Unicode, texts full of bracketed tags, and the
// pathological inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "karvelon/bridge/motore.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/text/utf8.hpp"
#include "riconoscitori_di_prova.hpp"
#include "segnaposti.hpp"

namespace karvelon::motore {
namespace {

namespace fs = std::filesystem;

const std::string GENERATORI = KARVELON_SHARED_DIR "/bench";

// Standard output of a command.
std::string uscita_di(const std::string& comando) {
  std::string uscita;
  FILE* tubo = ::popen(comando.c_str(), "r");
  if (tubo == nullptr) return uscita;
  char blocco[65536];
  for (std::size_t n; (n = std::fread(blocco, 1, sizeof blocco, tubo)) > 0;) uscita.append(blocco, n);
  ::pclose(tubo);
  return uscita;
}

std::vector<std::string> documenti_del_corpus() {
  const std::string corpus = uscita_di("PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 " + GENERATORI +
                                       "/gen_corpus.py --seed 11 --size 384K");
  std::vector<std::string> documenti;
  std::size_t da = 0;
  for (std::size_t a; (a = corpus.find("\n\n", da)) != std::string::npos; da = a + 2) {
    documenti.push_back(corpus.substr(da, a - da));
  }
  documenti.push_back(corpus.substr(da));
  return documenti;
}

std::vector<std::string> ingressi_patologici() {
  const fs::path cartella = fs::temp_directory_path() / ("karvelon-adv-" + std::to_string(::getpid()));
  uscita_di("PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 " + GENERATORI + "/gen_adversarial.py --size 32K --out " +
            cartella.string() + " 2>/dev/null");
  std::vector<std::string> testi;
  std::error_code errore;
  for (const auto& voce : fs::directory_iterator(cartella, errore)) {
    std::ifstream file(voce.path(), std::ios::binary);
    std::stringstream contenuto;
    contenuto << file.rdbuf();
    testi.push_back(contenuto.str());
  }
  fs::remove_all(cartella, errore);
  return testi;
}

// Pieces that random texts are made of: personal data of every kind the
// default rules know, names for the test recogniser, placeholders and parts
// of them, brackets, and non-ASCII characters.
const std::vector<std::string>& pezzi() {
  static const std::vector<std::string> tabella = {
      "RSSMRA85T10A562S", "C.F. BNCLRA90A41H501F", "IBAN IT60X0542811101000000123456",
      "IT07X0542811101000000654321", "mario.rossi@esempio.it", "pec: studio@pec.it",
      "tel. 06 1234567", "cell. 347 1234567", "20121 Milano", "4111 1111 1111 1111",
      "P.IVA 01234567890", "Mario Rossi", "Laura Bianchi", "Rossi", "[IBAN_1]", "[IBAN_2]",
      "[NOME_COMPLETO_1]", "[CODICE_FISCALE_1]", "[EMAIL_1]", "[TELEFONO_1]", "[CAP_1]",
      "[PARTITA_IVA_1]", "[CARTA_CREDITO_1]", "[PEC_1]", "[", "]", "_", "_1]", "[IBAN_", "[[",
      "]]", "[NOME_COMPLETO_", "1", "22", " ", "\n", "\r\n", "\t", "à", "è", "’", "€", "—",
      "日本", "😀", "\u00a0", "\u2028", "IBAN", "C.F.", "tel", "Sig.", ",", ".", ": ", "0", "IT"};
  return tabella;
}

std::string testo_casuale(std::mt19937_64& caso, bool solo_etichette) {
  std::string testo;
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 60)(caso);
  for (std::size_t i = 0; i < n; ++i) {
    const auto scelta = std::uniform_int_distribution<int>(0, 9)(caso);
    if (!solo_etichette && scelta == 0) {
      // One random scalar value, surrogates excluded.
      char32_t c;
      do c = std::uniform_int_distribution<char32_t>(1, 0x10FFFF)(caso);
      while (c >= 0xD800 && c <= 0xDFFF);
      text::append_utf8(testo, c);
    } else {
      const auto& tabella = pezzi();
      testo += tabella[std::uniform_int_distribution<std::size_t>(0, tabella.size() - 1)(caso)];
    }
  }
  return testo;
}

// With the test recogniser (false) or the real person-name recogniser (true).
class Ripristino : public ::testing::TestWithParam<bool> {
 protected:
  Ripristino() {
    Configurazione c;
    if (GetParam()) {
      auto reale = configurazione_completa({});
      EXPECT_TRUE(reale.has_value());
      if (reale) c = std::move(*reale);
    } else {
      c.profilo_completo = true;
      c.riconoscitore = std::make_shared<test::NomiFissi>(
          std::vector<std::string>{"Mario Rossi", "Laura Bianchi", "Rossi", "Giulia"});
    }
    nomi_ = c.riconoscitore;
    motore_ = Motore(std::move(c));
  }

  // The replacement alone restores every text; the engine (which may replace
  // more, when a scan of the protected text finds more), when its final scan
  // lets the text through, restores it from the sealed mapping. Returns
  // whether the engine protected it.
  bool verifica(const std::string& testo) {
    const shared_types::Entities trovati = detection::scan_completo(testo, nomi_.get());
    const Sostituzione s = sostituisci(testo, trovati);
    EXPECT_EQ(pseudonymization::restore(s.testo, s.mappatura), testo);
    const auto esito = motore_.proteggi(testo, *deposito_);
    if (!esito) {
      EXPECT_TRUE(esito.error().starts_with("controllo finale fallito")) << esito.error();
      return false;
    }
    EXPECT_EQ(ripristina(esito->testo_protetto, esito->id_mappatura, *deposito_), testo);
    EXPECT_TRUE(elimina_mappatura(esito->id_mappatura, *deposito_));
    return true;
  }

  std::shared_ptr<const detection::Riconoscitore> nomi_;
  Motore motore_;
  std::shared_ptr<Deposito> deposito_ = Deposito::nuovo();
};

// The shared workload generators sit beside the project; a clone alone has
// none, and these two tests then skip.
bool generatori_presenti() { return fs::exists(GENERATORI + "/gen_corpus.py"); }

TEST_P(Ripristino, DocumentiDelCorpus) {
  if (!generatori_presenti()) GTEST_SKIP() << "no shared workload generators in " << GENERATORI;
  const std::vector<std::string> documenti = documenti_del_corpus();
  ASSERT_GT(documenti.size(), 50u) << "the corpus generator did not run (needs python3-stdnum)";
  std::size_t protetti = 0;
  std::size_t segnaposti = 0;
  for (const std::string& documento : documenti) {
    if (verifica(documento)) ++protetti;
    segnaposti += sostituisci(documento, detection::scan_completo(documento, nomi_.get())).segnaposti.size();
  }
  // Nearly all documents pass their final scan, and they carry plenty to replace.
  EXPECT_GE(protetti * 10, documenti.size() * 9) << protetti << " of " << documenti.size();
  EXPECT_GT(segnaposti, documenti.size());
}

TEST_P(Ripristino, TestiCasualiEPienoDiEtichette) {
  std::mt19937_64 caso(20240611);
  for (int i = 0; i < 3000; ++i) {
    const std::string testo = testo_casuale(caso, i % 2 == 1);
    ASSERT_TRUE(text::is_valid_utf8(testo));
    verifica(testo);
    if (HasFailure()) {
      ADD_FAILURE() << "text number " << i;
      return;
    }
  }
}

TEST_P(Ripristino, IngressiPatologici) {
  if (!generatori_presenti()) GTEST_SKIP() << "no shared workload generators in " << GENERATORI;
  const std::vector<std::string> testi = ingressi_patologici();
  ASSERT_GE(testi.size(), 10u) << "the adversarial generator did not run";
  for (const std::string& testo : testi) verifica(testo);
}

INSTANTIATE_TEST_SUITE_P(Riconoscitori, Ripristino, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "NomiVeri" : "NomiDiProva"; });

}  // namespace
}  // namespace karvelon::motore
