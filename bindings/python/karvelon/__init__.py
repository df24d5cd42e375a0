"""Finds Italian personal data in text: codici fiscali, partite IVA, IBANs,
payment cards, e-mail and PEC addresses, phone numbers, postal codes.

    >>> import karvelon
    >>> [f.text for f in karvelon.scan("C.F.: RSSMRA85T10A562S")]
    ['RSSMRA85T10A562S']

Every function takes text of any length and never changes it. The scan runs
without the interpreter lock, so threads scan in parallel.
"""

from ._karvelon import (Anonymization, Engine, Error, Finding, Protection, scan, scan_bytes,
                        summary)

__all__ = ["Anonymization", "Engine", "Error", "Finding", "Protection", "scan", "scan_bytes",
           "summary"]
