# Every terminal by name, with its model (Type).
[title]
Terminals
[sql]
select n.Value as Name, t.Value as Model
from Terminals n left join Terminals t on t.TerminalId = n.TerminalId and t.Attribute = 'Type'
where n.Attribute = 'Name' order by n.Value
