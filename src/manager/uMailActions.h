#pragma once
// Binds the mail to the action engine: the "email" task sends its node through the mail sender,
// and the language function sendemail runs an e-mail definition (called once by the program's
// entry, after InstallMailSender).
void InstallMailActions();
