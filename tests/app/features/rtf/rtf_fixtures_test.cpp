// Placeholder until the LibreOffice fixtures exist.
