-- Tables of the sensitive-word database (pool id 1: sense_mysql).
-- It holds only the daily tables sense<day>, which the server creates itself
-- with the database's default character set (latin1, see load.sh).
DO 0;
