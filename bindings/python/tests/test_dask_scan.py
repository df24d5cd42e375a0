"""examples/dask_scan.py on a distributed.LocalCluster of two worker
processes, against karvelon-scan on the same files.

Run by ctest with PYTHONPATH on the built package, KARVELON_SCAN naming the
karvelon-scan binary and KARVELON_EXAMPLES the examples folder.
"""

import json
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import unittest

from stdnum import iban, luhn
from stdnum.it import codicefiscale

SCAN = os.environ["KARVELON_SCAN"]
DASK_SCAN = str(pathlib.Path(os.environ["KARVELON_EXAMPLES"], "dask_scan.py"))
DOCUMENTS = 200

WORDS = ("il la di che è perché più città attività società Forlì Niccolò "
         "fattura contratto spett.le pagamento residente codice numero").split()


def codice_fiscale(rng):
    letters = "".join(rng.choice("BCDFGLMNPRSTVZ") for _ in range(6))
    body = (letters + f"{rng.randrange(100):02d}" + rng.choice("ABCDEHLMPRST")
            + f"{rng.randrange(1, 72):02d}" + rng.choice("ADFGHLMZ") + f"{rng.randrange(1000):03d}")
    return body + codicefiscale.calc_check_digit(body)


def data_item(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return "C.F. " + codice_fiscale(rng)
    if kind == 1:
        return f"e-mail {rng.choice(WORDS)}.{rng.randrange(99)}@esempio.it"
    if kind == 2:
        bban = "X0542811101" + f"{rng.randrange(10**12):012d}"
        return "IBAN IT" + iban.calc_check_digits("IT00" + bban) + bban
    if kind == 3:
        number = "4" + "".join(str(rng.randrange(10)) for _ in range(14))
        return "carta " + number + luhn.calc_check_digit(number)
    if kind == 4:
        number = "".join(str(rng.randrange(10)) for _ in range(10))
        return "P.IVA " + number + luhn.calc_check_digit(number)
    if kind == 5:
        return f"tel. 3{rng.randrange(10**8, 10**9)}"
    if kind == 6:
        return f"{rng.randrange(10000, 99999)} Milano"
    return "PEC ufficio@pec.comune.it"


def document(rng):
    parts = []
    for _ in range(rng.randrange(20, 400)):
        parts.append(data_item(rng) if rng.random() < 0.08 else rng.choice(WORDS))
        if rng.random() < 0.1:
            parts.append("\n")
    return " ".join(parts)


class DaskScanAgreesWithKarvelonScan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        rng = random.Random(13)
        for n in range(DOCUMENTS):
            pathlib.Path(cls.folder.name, f"doc{n:03d}.txt").write_text(document(rng))
        # One file karvelon-scan refuses.
        pathlib.Path(cls.folder.name, "rotto.txt").write_bytes(b"C.F. RSSMRA85T10A562S \xff")
        cls.paths = sorted(str(p) for p in pathlib.Path(cls.folder.name).iterdir())

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_both(self, *options):
        dask_run = subprocess.run(
            [sys.executable, DASK_SCAN, "--workers", "2", "--files-per-partition", "16",
             "--no-progress", *options, self.folder.name],
            capture_output=True, text=True, timeout=300)
        scan_run = subprocess.run([SCAN, "--jobs", "2", *options, *self.paths],
                                  capture_output=True, text=True, timeout=300)
        return dask_run, scan_run

    def check_same(self, dask_run, scan_run):
        self.assertEqual(scan_run.returncode, 1, scan_run.stderr)
        self.assertEqual(dask_run.returncode, 1, dask_run.stderr)
        self.assertGreaterEqual(len(scan_run.stdout.splitlines()), DOCUMENTS)
        self.assertEqual(sorted(dask_run.stdout.splitlines()), sorted(scan_run.stdout.splitlines()))
        refused = [line.split(": ", 1)[1] for line in dask_run.stderr.splitlines()
                   if line.startswith("dask_scan.py: ")]
        self.assertEqual(refused, [line.split(": ", 1)[1] for line in scan_run.stderr.splitlines()])
        # Dask may log warnings around it on a busy machine.
        [totals] = [line for line in dask_run.stderr.splitlines() if line.startswith('{"files":')]
        return json.loads(totals)

    def test_finding_lines(self):
        dask_run, scan_run = self.run_both()
        totals = self.check_same(dask_run, scan_run)
        counts = {}
        for line in scan_run.stdout.splitlines():
            category = json.loads(line)["category"]
            counts[category] = counts.get(category, 0) + 1
        self.assertEqual(totals["findings"], dict(sorted(counts.items())))
        self.assertEqual(totals["files"], DOCUMENTS + 1)
        self.assertEqual(totals["workers"], 2)
        self.assertEqual(totals["bytes"], sum(os.path.getsize(p) for p in self.paths))

    def test_summary_lines(self):
        self.check_same(*self.run_both("--summary"))


if __name__ == "__main__":
    unittest.main()
