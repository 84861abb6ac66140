// Placeholder for a folder whose modules are not built yet.
