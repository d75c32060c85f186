#include "QueryFilterCases.h"

#include <fstream>
#include <map>
#include <sstream>

namespace
{
	int hexDigit(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	std::vector<std::string> splitTabs(const std::string& line)
	{
		std::vector<std::string> columns;
		std::string::size_type from = 0;
		for (;;)
		{
			const std::string::size_type at = line.find('\t', from);
			columns.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
			if (at == std::string::npos)
				return columns;
			from = at + 1;
		}
	}

	bool logByName(const std::string& name, QueryLog& log)
	{
		static const std::map<std::string, QueryLog> logs = {
			{"notice", QueryLog::Notice}, {"punish", QueryLog::Punish}, {"sense", QueryLog::Sense},
			{"report", QueryLog::ReportPunish}, {"blog", QueryLog::SpacePunish}, {"guide", QueryLog::Guide},
			{"namechange", QueryLog::ChangeName}, {"queue", QueryLog::Queue},
		};
		const auto it = logs.find(name);
		if (it == logs.end())
			return false;
		log = it->second;
		return true;
	}
}

bool decodeCaseText(const std::string& text, std::string& bytes)
{
	bytes.clear();
	for (std::string::size_type i = 0; i < text.size(); ++i)
	{
		if (text[i] != '\\')
		{
			bytes += text[i];
			continue;
		}
		if (i + 3 >= text.size() || text[i + 1] != 'x')
			return false;
		const int high = hexDigit(text[i + 2]);
		const int low = hexDigit(text[i + 3]);
		if (high < 0 || low < 0)
			return false;
		bytes += static_cast<char>(high * 16 + low);
		i += 3;
	}
	return true;
}

bool readQueryFilterCases(const std::string& path, std::vector<QueryFilterCase>& cases, std::string& error)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
	{
		error = "cannot open " + path;
		return false;
	}
	std::string line;
	int number = 0;
	while (std::getline(in, line))
	{
		++number;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;
		const std::vector<std::string> columns = splitTabs(line);
		std::ostringstream where;
		where << path << ":" << number << ": ";
		if (columns[0] == "fixture")
			continue;
		if (columns[0] != "case" || columns.size() != 7)
		{
			error = where.str() + "not a case row of 7 columns";
			return false;
		}
		QueryFilterCase c;
		c.line = number;
		c.id = columns[1];
		c.logName = columns[2];
		c.form = columns[3];
		c.range = columns[4];
		if (!logByName(c.logName, c.log))
		{
			error = where.str() + "unknown log " + c.logName;
			return false;
		}
		if (!decodeCaseText(columns[5], c.condition))
		{
			error = where.str() + "bad escape in the condition";
			return false;
		}
		const std::string& expect = columns[6];
		if (expect.compare(0, 7, "refuse:") == 0)
		{
			c.refused = true;
			c.refusal = expect.substr(7);
		}
		else if (expect.compare(0, 4, "sql:") == 0)
		{
			if (!decodeCaseText(expect.substr(4), c.sql))
			{
				error = where.str() + "bad escape in the SQL";
				return false;
			}
		}
		else
		{
			error = where.str() + "expect is neither refuse: nor sql:";
			return false;
		}
		cases.push_back(c);
	}
	return true;
}
