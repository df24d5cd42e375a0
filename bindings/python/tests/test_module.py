"""The karvelon module against karvelon-scan and karvelon-bridge, the programs
it must agree with.

Run by ctest with PYTHONPATH on the built package and KARVELON_SCAN and
KARVELON_BRIDGE naming the karvelon-scan and karvelon-bridge binaries.
"""

import ast
import copy
import json
import os
import pathlib
import pickle
import random
import subprocess
import sys
import tempfile
import threading
import tracemalloc
import unittest

import karvelon

SCAN = os.environ["KARVELON_SCAN"]
BRIDGE = os.environ["KARVELON_BRIDGE"]

# Texts with findings of every kind the detector has, plain and among
# characters of two, three and four bytes.
TEXTS = [
    "",
    "nessun dato personale qui",
    "C.F.: RSSMRA85T10A562S\nScrivere a mario.rossi@esempio.it\n",
    "Perché è così: à Forlì, C.F. RSSMRA85T10A562S, PEC ufficio.protocollo@pec.comune.it",
    "€ 12,50 — IBAN IT60X0542811101000000123456 intestato a Niccolò, tel. +39 347 123 4567",
    "🙂🙂 carta 4111111111111111 scad. 12/27 🙂 P.IVA 01234567897, CAP 20121 Milano",
    "Codice fiscale: R S S M R A 8 5 T 1 0 A 5 6 2 S (trascritto dal modulo)",
    "ｆｕｌｌ-width ＠ 文字 e-mail: anna.bianchi@posta.it; 00187 Roma; tel. 347 1234567",
    "line\r\nwith \"quotes\" and \\ backslash \t tab: luigi.verdi@example.com\x01\x1f",
]


def run_scan(args, data):
    """karvelon-scan's output lines for one file holding `data`, as objects."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder, "doc.txt")
        path.write_bytes(data)
        done = subprocess.run([SCAN, *args, str(path)], capture_output=True, check=True)
    return [json.loads(line) for line in done.stdout.decode().splitlines()]


def as_scan_line(finding):
    """A finding as karvelon-scan prints it, without "file"."""
    line = {
        "id": finding.id,
        "category": finding.category,
        "start": finding.start,
        "end": finding.end,
        "text": finding.text,
    }
    if finding.placeholder is not None:
        line["placeholder"] = finding.placeholder
    line["validated"] = finding.validated
    return line


def fields(finding):
    """Every attribute of a finding, with its type."""
    names = ("id", "category", "start", "end", "char_start", "char_end", "text", "placeholder",
             "validated")
    return tuple((getattr(finding, name), type(getattr(finding, name))) for name in names)


class ScanAgreesWithKarvelonScan(unittest.TestCase):
    def test_findings_are_karvelon_scans(self):
        named = ["Il sottoscritto Mario Rossi, nato a Forlì, IBAN IT60 X054 2811 1010 0000 0123 456"]
        for text in TEXTS + named:
            for args, full in (([], False), (["--full"], True)):
                with self.subTest(text=text, full=full):
                    expected = run_scan(args, text.encode())
                    for line in expected:
                        del line["file"]
                    found = karvelon.scan(text, full=full)
                    self.assertEqual([as_scan_line(f) for f in found], expected)
                    self.assertEqual(karvelon.scan_bytes(text.encode(), full=full), found)

    def test_corpus_has_findings(self):
        # Guards the table above: it must exercise the detector.
        categories = {f.category for text in TEXTS for f in karvelon.scan(text)}
        self.assertTrue({"CodiceFiscale", "Email", "Pec", "Iban", "CartaCredito",
                         "PartitaIva", "Cap", "Telefono"} <= categories, categories)

    def test_summary_is_karvelon_scans(self):
        for text in TEXTS:
            with self.subTest(text=text):
                [line] = run_scan(["--summary"], text.encode())
                self.assertEqual(karvelon.summary(text), line["findings"])
                self.assertEqual(list(karvelon.summary(text)), sorted(line["findings"]))

    def test_full_profile_finds_person_names_and_grouped_forms(self):
        # (text, what only the full profile finds)
        cases = [
            ("Il sottoscritto Mario Rossi, nato a Forlì, C.F. RSSMRA85T10A562S",
             [("NomeCompleto", "Mario Rossi")]),
            ("Perché la dott.ssa Giulia Bianchi scrive a anna.verdi@esempio.it?",
             [("NomeCompleto", "Giulia Bianchi")]),
            ("Città: Forlì. IBAN IT60 X054 2811 1010 0000 0123 456",
             [("Iban", "IT60 X054 2811 1010 0000 0123 456")]),
        ]
        for text, only_full in cases:
            with self.subTest(text=text):
                default = karvelon.scan(text)
                full = karvelon.scan(text, full=True)
                self.assertTrue(set(default) <= set(full))
                self.assertEqual([(f.category, f.text) for f in full if f not in default],
                                 only_full)
                for f in full:
                    self.assertEqual(text[f.char_start:f.char_end], f.text)
                self.assertEqual(karvelon.scan_bytes(text.encode(), full=True), full)

    def test_full_profile_summary_counts_its_findings(self):
        for text in TEXTS:
            with self.subTest(text=text):
                counts = {}
                for f in karvelon.scan(text, full=True):
                    counts[f.category] = counts.get(f.category, 0) + 1
                self.assertEqual(karvelon.summary(text, full=True), counts)


class Offsets(unittest.TestCase):
    def test_char_offsets_slice_the_str(self):
        for text in TEXTS:
            encoded = text.encode()
            for f in karvelon.scan(text):
                with self.subTest(text=text, finding=f):
                    self.assertEqual(text[f.char_start:f.char_end], f.text)
                    self.assertEqual(encoded[f.start:f.end].decode(), f.text)
                    self.assertEqual(len(text[:f.char_start].encode()), f.start)

    def test_char_offsets_past_many_wide_characters(self):
        # Two-, three- and four-byte characters before each finding.
        for filler in ["è", "€", "🙂", "aè€🙂"]:
            text = (filler * 1000 + " mario.rossi@esempio.it ") * 3
            with self.subTest(filler=filler):
                found = karvelon.scan(text)
                self.assertEqual(len(found), 3)
                for f in found:
                    self.assertEqual(text[f.char_start:f.char_end], "mario.rossi@esempio.it")


class StrEncoding(unittest.TestCase):
    def test_random_strs_scan_as_their_utf8_bytes(self):
        # A str is encoded by the module from its own storage (one, two or
        # four bytes per character): findings and offsets are those of
        # Python's own UTF-8 encoding of it.
        rng = random.Random(11)
        pieces = ["RSSMRA85T10A562S", "mario.rossi@esempio.it", "IT60X0542811101000000123456",
                  "347 123 4567", "20121", " ", "\n", ".", "a", "Z", "0", "é", "ÿ", "\x80", "€",
                  "\u0301", "\u2028", "文", "\uffff", "🙂", "\U0010ffff", "\U0001d7d9"]
        for _ in range(3000):
            text = "".join(rng.choice(pieces) for _ in range(rng.randrange(0, 40)))
            expected = karvelon.scan_bytes(text.encode())
            self.assertEqual(karvelon.scan(text), expected, text)
            counts = {}
            for f in expected:
                counts[f.category] = counts.get(f.category, 0) + 1
            self.assertEqual(karvelon.summary(text), counts, text)


def random_text(rng, alphabet):
    """Runs of ASCII of every length (so that they start and end anywhere in
    a word of the str's storage) between characters of `alphabet`, with
    findings among them."""
    pieces = []
    for _ in range(rng.randrange(0, 30)):
        choice = rng.random()
        if choice < 0.4:
            pieces.append("".join(rng.choice("abc xyz.@0123456789\n") for _ in range(rng.randrange(0, 70))))
        elif choice < 0.6:
            pieces.append(rng.choice(["RSSMRA85T10A562S", "mario.rossi@esempio.it", "347 123 4567",
                                      "IT60X0542811101000000123456", "20121", "\x7f", "\x00"]))
        else:
            pieces.append("".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 4))))
    return "".join(pieces)


class WordAtATime(unittest.TestCase):
    # A str is encoded, and code points counted, a word at a time through
    # runs of ASCII: the reference is Python's own encoder and slicing.
    ALPHABETS = {
        "one byte per character": "éÿ\x80\xa0",
        "two bytes per character": "é€\u0301\u2028文\uffff",
        "four bytes per character": "é€🙂\U0010ffff\U0001d7d9",
    }

    def test_encoding_is_pythons(self):
        rng = random.Random(23)
        for name, alphabet in self.ALPHABETS.items():
            with self.subTest(storage=name):
                for _ in range(1500):
                    text = random_text(rng, alphabet)
                    self.assertEqual(karvelon._karvelon._encode_utf8(text), text.encode(), text)
        for text in ["a" * n + "é" for n in range(20)] + ["é" + "a" * n for n in range(20)]:
            self.assertEqual(karvelon._karvelon._encode_utf8(text), text.encode())

    def test_lone_surrogates_after_ascii_runs(self):
        for n in range(12):
            for text in ["a" * n + "\ud800", "€" + "a" * n + "\udfff", "🙂" + "a" * n + "\ud83d"]:
                with self.subTest(text=text):
                    with self.assertRaises(UnicodeEncodeError):
                        karvelon._karvelon._encode_utf8(text)
                    with self.assertRaises(UnicodeEncodeError):
                        karvelon.scan(text)

    def test_offsets_are_pythons(self):
        rng = random.Random(29)
        for name, alphabet in [("ASCII", "a"), *self.ALPHABETS.items()]:
            with self.subTest(storage=name):
                found_some = 0
                for _ in range(800):
                    text = random_text(rng, alphabet)
                    found = karvelon.scan(text)
                    found_some += len(found)
                    self.assertEqual(karvelon.scan_bytes(text.encode()), found, text)
                    for f in found:
                        self.assertEqual(text[f.char_start:f.char_end], f.text, text)
                        self.assertEqual(len(text[:f.char_start].encode()), f.start, text)
                self.assertGreater(found_some, 100)

    def test_a_text_larger_than_the_kept_buffer_then_a_small_one(self):
        # Past 1 MiB a thread's encoding buffer is given back after the scan.
        large = ("€ perché mario.rossi@esempio.it " + "x" * 40) * 20000
        small = "è RSSMRA85T10A562S"
        for text in (large, small, large):
            found, expected = karvelon.scan(text), karvelon.scan_bytes(text.encode())
            # Not assertEqual: its report of two long lists that differ takes minutes.
            self.assertTrue(found == expected, f"{len(text)} characters: the findings differ")
            self.assertTrue(found)


class CallForms(unittest.TestCase):
    # The usual calls (the text, and full as True or False) have an entry of
    # their own; every other form goes through pybind11. Both give the same.
    def test_every_form_gives_the_same_findings(self):
        for text in TEXTS[2:5]:
            data = text.encode()
            for full in (False, True):
                with self.subTest(text=text, full=full):
                    cases = [
                        (karvelon.scan, (text, full), {}),
                        (karvelon.scan, (text,), {"full": full}),
                        (karvelon.scan, (), {"text": text, "full": full}),
                        (karvelon.scan, (text, int(full)), {}),
                        (karvelon.scan, (type("S", (str,), {})(text), full), {}),
                        (karvelon.scan_bytes, (data, full), {}),
                        (karvelon.scan_bytes, (data,), {"full": full}),
                        (karvelon.scan_bytes, (), {"data": data, "full": int(full)}),
                    ]
                    results = [function(*args, **kwargs) for function, args, kwargs in cases]
                    self.assertTrue(results[0])
                    for result in results[1:]:
                        self.assertEqual(result, results[0])
                    summaries = [karvelon.summary(text, full), karvelon.summary(text, full=full),
                                 karvelon.summary(text=text, full=full), karvelon.summary(text, int(full))]
                    self.assertEqual(summaries, [summaries[0]] * 4)
            self.assertEqual(karvelon.scan(text), karvelon.scan(text, None))

    def test_wrong_calls_raise_pybind11s_type_error(self):
        cases = [
            (karvelon.scan, (), {}),
            (karvelon.scan, ("a", False, 1), {}),
            (karvelon.scan, ("a",), {"fulll": True}),
            (karvelon.scan, ("a",), {"text": "b"}),
            (karvelon.scan, ("a", "yes"), {}),
            (karvelon.scan, (b"a", True), {}),
            (karvelon.scan_bytes, ("a", False), {}),
            (karvelon.summary, (b"a",), {"full": False}),
        ]
        for function, args, kwargs in cases:
            with self.subTest(function=function.__name__, args=args, kwargs=kwargs):
                with self.assertRaises(TypeError) as raised:
                    function(*args, **kwargs)
                self.assertIn(f"{function.__name__}(): incompatible function arguments", str(raised.exception))


class InvalidInput(unittest.TestCase):
    def test_bytes_that_are_not_utf8(self):
        cases = [
            b"\xff",
            b"mario.rossi@esempio.it \x80",
            b"\xc0\xaf",                  # overlong "/"
            b"\xed\xa0\x80",              # encoded surrogate
            b"\xf4\x90\x80\x80",          # above U+10FFFF
            b"RSSMRA85T10A562S \xe2\x82",  # cut short
        ]
        for data in cases:
            with self.subTest(data=data):
                with self.assertRaises(ValueError) as raised:
                    karvelon.scan_bytes(data)
                self.assertEqual(str(raised.exception), "il contenuto non è UTF-8")
                with self.assertRaises(ValueError):
                    karvelon.scan_bytes(data, full=True)

    def test_lone_surrogate_in_str(self):
        # In strs stored with two and with four bytes per character, in scan
        # and in summary: Python's own UnicodeEncodeError.
        for text in ["mario.rossi@esempio.it \ud800", "€ \udfff x", "🙂 \ud83d"]:
            for function in (karvelon.scan, karvelon.summary):
                with self.subTest(text=text, function=function):
                    with self.assertRaises(UnicodeEncodeError):
                        function(text)

    def test_wrong_types(self):
        with self.assertRaises(TypeError):
            karvelon.scan(b"bytes")
        with self.assertRaises(TypeError):
            karvelon.scan_bytes("str")


class Findings(unittest.TestCase):
    FIELDS = dict(id="cf_0", category="CodiceFiscale", start=9, end=25, char_start=8, char_end=24,
                  text="RSSMRA85T10A562S", placeholder="[CODICE_FISCALE_1]", validated=True)

    def test_made_by_hand_equals_the_scans(self):
        found = karvelon.scan("C.F.: è RSSMRA85T10A562S")
        self.assertEqual(found, [karvelon.Finding(**self.FIELDS)])
        self.assertEqual(hash(found[0]), hash(karvelon.Finding(**self.FIELDS)))
        self.assertEqual(copy.copy(found[0]), found[0])

    def test_every_field_counts_for_equality(self):
        one = karvelon.Finding(**self.FIELDS)
        changes = dict(id="cf_1", category="PartitaIva", start=8, end=24, char_start=7, char_end=21,
                       text="RSSMRA85T10A562T", placeholder=None, validated=False)
        for name, value in changes.items():
            with self.subTest(field=name):
                other = karvelon.Finding(**{**self.FIELDS, name: value})
                self.assertNotEqual(one, other)
                self.assertEqual(getattr(other, name), value)
        self.assertNotEqual(one, "cf_0")

    def test_constructor_takes_keywords_only_and_all_of_them(self):
        with self.assertRaises(TypeError):
            karvelon.Finding(*self.FIELDS.values())
        for name in self.FIELDS:
            with self.subTest(missing=name):
                with self.assertRaises(TypeError):
                    karvelon.Finding(**{k: v for k, v in self.FIELDS.items() if k != name})
        with self.assertRaises(TypeError):
            karvelon.Finding(**{**self.FIELDS, "placeholder": 1})
        with self.assertRaises(TypeError):
            karvelon.Finding(**{**self.FIELDS, "start": "7"})

    def test_repr(self):
        f = karvelon.Finding(**{**self.FIELDS, "placeholder": None, "text": "l'è"})
        self.assertEqual(repr(f), "Finding(category='CodiceFiscale', start=9, end=25, char_start=8, "
                                  "char_end=24, text=\"l'è\", placeholder=None, validated=True)")

    def test_findings_keep_the_count_of_references_to_their_type(self):
        # Every Finding holds one reference to the type, taken when a scan
        # lists it or the constructor makes it, and given back when it goes.
        before = sys.getrefcount(karvelon.Finding)
        found = [karvelon.scan(text) for text in TEXTS * 20]
        made = [karvelon.Finding(**self.FIELDS) for _ in range(50)]
        count = sum(map(len, found)) + len(made)
        self.assertEqual(sys.getrefcount(karvelon.Finding), before + count)
        del found, made
        self.assertEqual(sys.getrefcount(karvelon.Finding), before)

    def test_pickle_round_trip(self):
        # Dask and multiprocessing move findings between processes this way.
        found = [f for text in TEXTS for f in karvelon.scan(text)]
        self.assertEqual(pickle.loads(pickle.dumps(found)), found)

    def test_threads_get_the_same_findings(self):
        texts = [t * 200 for t in TEXTS]
        expected = [karvelon.scan(t) for t in texts]
        results = {}

        def work(n):
            results[n] = [karvelon.scan(t) for t in texts]

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual([results[n] for n in range(4)], [expected] * 4)

    def test_findings_outlive_their_list(self):
        # A scan's findings share one block of memory: those kept stay whole
        # after their list and the rest of the block's findings are gone and
        # later scans have reused the memory.
        kept, expected = [], []
        before = sys.getrefcount(karvelon.Finding)
        for text in TEXTS + [t * 50 for t in TEXTS]:
            for found in (karvelon.scan(text), karvelon.scan(text, full=True),
                          karvelon.scan_bytes(text.encode())):
                kept += found[:1] + found[2::3]
                expected += [fields(f) for f in found[:1] + found[2::3]]
            del found
        self.assertGreater(len(kept), 100)
        for text in TEXTS * 30:
            karvelon.scan(text * 20)
        self.assertEqual([fields(f) for f in kept], expected)
        self.assertEqual(pickle.loads(pickle.dumps(kept)), kept)
        self.assertEqual(sys.getrefcount(karvelon.Finding), before + len(kept))
        copies = [copy.copy(f) for f in kept]
        del kept[::2]
        self.assertEqual([fields(f) for f in kept], expected[1::2])
        del kept
        for text in TEXTS * 10:
            karvelon.scan(text * 20)
        self.assertEqual([fields(f) for f in copies], expected)
        del copies
        self.assertEqual(sys.getrefcount(karvelon.Finding), before)

    def test_memory_of_dropped_results_is_given_back(self):
        # The block of a dropped result is freed by a later scan: scanning
        # and dropping again and again holds no more memory than once.
        text = "scrivere a mario.rossi@esempio.it, C.F. RSSMRA85T10A562S; " * 4000
        tracemalloc.start()
        try:
            baseline = tracemalloc.get_traced_memory()[0]
            found = karvelon.scan(text)
            one_result = tracemalloc.get_traced_memory()[0] - baseline
            del found
            for full in (False, True):
                karvelon.scan(text, full=full)
                early = tracemalloc.get_traced_memory()[0]
                for _ in range(30):
                    karvelon.scan(text, full=full)
                late = tracemalloc.get_traced_memory()[0]
                self.assertLess(late - early, one_result // 2, f"full={full}")
            # A copy of a finding keeps nothing of its scan's block.
            copies = [copy.copy(karvelon.scan(text)[n]) for n in range(30)]
            karvelon.scan("")
            self.assertLess(tracemalloc.get_traced_memory()[0] - early, one_result // 2)
            self.assertEqual(len(set(copies)), 30)
        finally:
            tracemalloc.stop()

    def test_categories_of_findings_made_by_hand(self):
        # A category's name need not be one of the detector's.
        for category in ("CodiceFiscale", "Email", "Altro", "", "Categoria è", "codicefiscale"):
            with self.subTest(category=category):
                f = karvelon.Finding(**{**self.FIELDS, "category": category})
                self.assertEqual(f.category, category)
                self.assertEqual(pickle.loads(pickle.dumps(f)), f)
                self.assertIn(f"category={category!r}", repr(f))
                same_name = karvelon.Finding(**{**self.FIELDS, "category": category.encode().decode()})
                self.assertEqual(hash(f), hash(same_name))
                self.assertEqual(f == karvelon.Finding(**self.FIELDS), category == "CodiceFiscale")

    def test_threads_scan_read_and_drop_each_others_findings(self):
        # Threads scan and read every attribute at once, and drop findings
        # made by another thread, while keeping some of them.
        texts = [t * n for t in TEXTS for n in (1, 40)]
        expected = {(t, full): [fields(f) for f in karvelon.scan(t, full=full)]
                    for t in texts for full in (False, True)}
        handed = [[] for _ in range(4)]
        kept = [[] for _ in range(4)]
        errors = []
        start = threading.Barrier(4)

        def work(n):
            try:
                rng = random.Random(n)
                start.wait()
                for _ in range(60):
                    text, full = rng.choice(texts), rng.random() < 0.3
                    found = karvelon.scan(text, full=full)
                    if [fields(f) for f in found] != expected[(text, full)]:
                        errors.append((n, text, full))
                    kept[n].extend((f, fields(f)) for f in found[:2])
                    handed[(n + 1) % 4].append(found)  # dropped by the next thread
                    while handed[n]:
                        handed[n].pop()
            except Exception as e:  # reported below, from the main thread
                errors.append(e)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        del handed
        for text in texts:
            karvelon.scan(text)
        for n in range(4):
            self.assertTrue(kept[n])
            self.assertEqual([fields(f) for f, _ in kept[n]], [values for _, values in kept[n]])

    def test_stubs_name_what_the_module_has(self):
        stubs = pathlib.Path(karvelon.__file__).with_suffix(".pyi")
        tree = ast.parse(stubs.read_text())
        stub_names = {node.name for node in tree.body
                      if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
        self.assertEqual(stub_names, set(karvelon.__all__))
        for cls in (n for n in tree.body if isinstance(n, ast.ClassDef) and n.name != "Error"):
            with self.subTest(cls=cls.name):
                stub_fields = {n.name for n in cls.body
                               if isinstance(n, ast.FunctionDef) and not n.name.startswith("_")}
                module_fields = {n for n in dir(getattr(karvelon, cls.name))
                                 if not n.startswith("_")}
                self.assertEqual(stub_fields, module_fields)


def bridge(args, requests):
    """karvelon-bridge's answers to `requests`, as objects."""
    lines = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in requests)
    done = subprocess.run([BRIDGE, *args], input=lines.encode(), capture_output=True, check=True)
    return [json.loads(line) for line in done.stdout.decode().splitlines()]


def request(operation, text, n):
    return {"protocolVersion": 1, "operazione": operation, "testo": text, "correlationId": str(n)}


class EngineAgreesWithKarvelonBridge(unittest.TestCase):
    TEXTS = [
        "Il sottoscritto Mario Rossi, nato a Forlì, C.F. RSSMRA85T10A562S",
        "Perché la dott.ssa Giulia Bianchi scrive a anna.verdi@esempio.it? Scrive anche "
        "Giulia Bianchi. IBAN IT60 X054 2811 1010 0000 0123 456",
        "nessun dato personale qui",
    ]

    def test_protect_and_anonymize_give_the_bridges_text(self):
        engine = karvelon.Engine()
        answers = bridge(["--full"], [request(op, t, n) for n, t in enumerate(self.TEXTS)
                                      for op in ("protectText", "anonymizeText")])
        for n, text in enumerate(self.TEXTS):
            with self.subTest(text=text):
                protected, anonymized = answers[2 * n], answers[2 * n + 1]
                p = engine.protect(text)
                self.assertEqual((p.text, p.count, p.final_check_passed),
                                 (protected["protectedText"], protected["findingsCount"],
                                  protected["finalScanPassed"]))
                self.assertRegex(p.mapping_id, "^[0-9a-f]{32}$")
                a = engine.anonymize(text)
                self.assertEqual((a.text, a.count, a.final_check_passed),
                                 (anonymized["anonymizedText"], anonymized["findingsCount"],
                                  anonymized["finalScanPassed"]))
                self.assertEqual(engine.restore(p.text, p.mapping_id), text)
                self.assertTrue(engine.delete(p.mapping_id))
                self.assertFalse(engine.delete(p.mapping_id))
                with self.assertRaises(karvelon.Error) as raised:
                    engine.restore(p.text, p.mapping_id)
                self.assertEqual(str(raised.exception), "nessuna mappatura con questo identificativo")

    def test_default_engine_refuses_with_the_bridges_message(self):
        [answer] = bridge([], [request("protectText", self.TEXTS[0], 0)])
        engine = karvelon.Engine(full=False)
        for operation in (engine.protect, engine.anonymize):
            with self.assertRaises(karvelon.Error) as raised:
                operation(self.TEXTS[0])
            self.assertEqual(str(raised.exception), answer["error"]["message"])

    def test_capabilities_are_the_bridges(self):
        ask = {"protocolVersion": 1, "operazione": "capabilities", "correlationId": "1"}
        for engine, args in ((karvelon.Engine(), ["--full"]), (karvelon.Engine(full=False), [])):
            [answer] = bridge(args, [ask])
            self.assertEqual(engine.capabilities(), answer["capabilities"])

    def test_user_vocabulary(self):
        text = "Firmato: Quirinella Zabardoni"
        with tempfile.TemporaryDirectory() as folder:
            names = pathlib.Path(folder, "clienti.txt")
            names.write_text("Quirinella Zabardoni\n")
            engine = karvelon.Engine(vocabularies=[str(names)])
            [answer] = bridge(["--full", "--vocabulary", str(names)],
                              [request("anonymizeText", text, 0)])
            with self.assertRaises(karvelon.Error) as raised:
                karvelon.Engine(vocabularies=[str(pathlib.Path(folder, "manca.txt"))])
        self.assertIn("manca.txt", str(raised.exception))
        self.assertEqual(engine.capabilities()["availableVocabularies"][-1], "clienti")
        self.assertEqual(engine.anonymize(text).text, answer["anonymizedText"])
        self.assertNotIn("Zabardoni", engine.anonymize(text).text)


if __name__ == "__main__":
    unittest.main()
