Runs on a MariaDB application after the default structures of version 10.8 are imported.
Statements stand each between a line "<<" and a line ">>"; lines outside them are not run.
Every statement must be safe to run twice: a run cut off is resumed and repeats this file.
<<
select name from qvprops where name = 'app'
>>
