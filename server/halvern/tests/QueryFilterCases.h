#ifndef HALVERN_TESTS_QUERYFILTERCASES_H
#define HALVERN_TESTS_QUERYFILTERCASES_H

// Reader of the shared filter case table (tests/data/query_filter_cases.tsv).

#include <string>
#include <vector>

#include "QueryFilter.h"

struct QueryFilterCase
{
	int line = 0;
	std::string id;
	std::string logName;
	QueryLog log = QueryLog::Notice;
	std::string form;       // "-" or the record and its fields (still escaped)
	std::string range;
	std::string condition;  // decoded bytes
	bool refused = false;
	std::string refusal;    // tag when refused
	std::string sql;        // decoded fragment when accepted
};

// Decodes \xHH escapes; false on a malformed escape.
bool decodeCaseText(const std::string& text, std::string& bytes);

// Reads every case row; fills `error` and gives false on a malformed file.
bool readQueryFilterCases(const std::string& path, std::vector<QueryFilterCase>& cases, std::string& error);

#endif
