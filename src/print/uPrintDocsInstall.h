#pragma once
// Makes the print hub the action engine's document printing (called once by the program's entry).
void InstallPrintDocs();
