#pragma once
// Makes the mail sender the mail component of the workflow mail (called once by the program's
// entry).
void InstallMailSender();
