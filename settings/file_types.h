// The table of supported file types and their shell registration.
#pragma once

// Fills the file-type table with its built-in rows.
void FillFileTypeTable();
// The first-run question: offers to open the file associations dialog.
void OfferFileAssociations();
