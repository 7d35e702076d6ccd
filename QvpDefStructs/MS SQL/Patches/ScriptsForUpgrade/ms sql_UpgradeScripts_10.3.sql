Upgrade script of version 10.3 for Microsoft SQL Server applications, run after the upgrade steps and the default structures.
Statements stand each between a line "<<" and a line ">>"; lines outside them are not run.
Every statement must be safe to run twice: a run cut off is resumed and repeats this file.
<<
select name from qvprops where name = 'app'
>>
