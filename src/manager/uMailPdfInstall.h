#pragma once
// Binds the mail sender's iview-as-PDF attachment to the iview PDF writer.
void InstallMailIviewPdf();
