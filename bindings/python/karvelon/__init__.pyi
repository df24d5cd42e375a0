# Types of the karvelon module, for editors and type checkers.

__all__ = ["Finding", "scan", "scan_bytes", "summary"]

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
