# Types of the karvelon module, for editors and type checkers.

__all__ = ["Anonymization", "Engine", "Error", "Finding", "Protection", "scan", "scan_bytes",
           "summary"]

class Finding:
    """One span of personal data found in a text.

    `start` and `end` are byte offsets into the UTF-8 text (end excluded), as
    in every other Karvelon program; `char_start` and `char_end` are
    code-point offsets, so that text[f.char_start:f.char_end] == f.text for
    the str that was scanned.
    """

    def __init__(
        self,
        *,
        id: str,
        category: str,
        start: int,
        end: int,
        char_start: int,
        char_end: int,
        text: str,
        placeholder: str | None,
        validated: bool,
    ) -> None: ...
    @property
    def id(self) -> str:
        """The rule's prefix and a 0-based index: "cf_0"."""
    @property
    def category(self) -> str:
        """The category's name: "CodiceFiscale"."""
    @property
    def start(self) -> int:
        """Byte offset of the first byte in the UTF-8 text."""
    @property
    def end(self) -> int:
        """Byte offset one past the last byte."""
    @property
    def char_start(self) -> int:
        """Code-point offset of the first character."""
    @property
    def char_end(self) -> int:
        """Code-point offset one past the last character."""
    @property
    def text(self) -> str:
        """The text found: bytes [start, end) decoded."""
    @property
    def placeholder(self) -> str | None:
        """What stands in for the text when it is protected: "[CODICE_FISCALE_1]";
        None when the rule gives none."""
    @property
    def validated(self) -> bool:
        """Whether a check digit or checksum confirmed the finding."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def scan(text: str, full: bool = False) -> list[Finding]:
    """The findings in `text`, in increasing `start`, without overlaps.

    With full=False the list is karvelon-scan's for the same text. With
    full=True it is the full profile's: also the forms real documents use
    (grouped IBANs and cards, spaced phone numbers, split codes ...) and
    person names (NomeCompleto, Nome, Cognome) from the built-in
    vocabularies, which are loaded on the first full scan. A str holding
    lone surrogates cannot be UTF-8 and raises UnicodeEncodeError (a
    ValueError).
    """

def scan_bytes(data: bytes, full: bool = False) -> list[Finding]:
    """The findings in UTF-8 `data`, as scan() gives them for the decoded text
    (char offsets count the decoded code points). Bytes that are not UTF-8
    raise ValueError and are not scanned.
    """

def summary(text: str, full: bool = False) -> dict[str, int]:
    """How many findings scan(text, full) gives per category: {"Email": 2, ...},
    only categories found, names in ascending order.
    """

class Error(RuntimeError):
    """An Engine operation failed; the text is the system's reason."""

class Protection:
    """What Engine.protect returns."""

    @property
    def text(self) -> str:
        """The text with every finding replaced by its placeholder."""
    @property
    def mapping_id(self) -> str:
        """The stored mapping's identifier (32 lower-case hex digits)."""
    @property
    def count(self) -> int:
        """How many findings were replaced."""
    @property
    def final_check_passed(self) -> bool:
        """Whether the scan of the protected text found nothing left."""

class Anonymization:
    """What Engine.anonymize returns."""

    @property
    def text(self) -> str:
        """The text with every finding replaced by its placeholder."""
    @property
    def count(self) -> int:
        """How many findings were replaced."""
    @property
    def final_check_passed(self) -> bool:
        """Whether the scan of the anonymized text found nothing left."""

class Engine:
    """The protection engine with its own in-memory mapping store, as
    karvelon-bridge runs it. With full=True (the default) it scans with the
    full profile and the person-name recogniser, whose vocabularies are the
    built-in ones plus `vocabularies` (UTF-8 files, one name per line); with
    full=False it is the default engine, which refuses to protect or
    anonymize. Mappings live as long as the Engine. Every failure raises
    karvelon.Error with the system's reason. Threads may share one Engine;
    its work runs without the interpreter lock.
    """

    def __init__(self, *, full: bool = True, vocabularies: list[str] = ...) -> None: ...
    def scan(self, text: str) -> list[Finding]:
        """The findings this engine's scans report."""
    def protect(self, text: str) -> Protection:
        """Replaces every finding by its placeholder (one per distinct value and
        category), checks the result, and stores the sealed mapping under a new
        identifier. Nothing is stored when a step fails."""
    def anonymize(self, text: str) -> Anonymization:
        """The same replacement and check as protect; nothing is stored."""
    def restore(self, text: str, mapping_id: str) -> str:
        """`text` with the placeholders of the mapping `mapping_id` put back."""
    def delete(self, mapping_id: str) -> bool:
        """Forgets the mapping; True when there was one."""
    def capabilities(self) -> dict[str, str | list[str]]:
        """What karvelon-bridge reports for "capabilities", with the same keys."""
