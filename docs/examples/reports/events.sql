# The newest events from the history database; the template's sqlvar sets how many.
[title]
Last events
[var]
count,int,Number of events,10
[sql history]
select Parameter, Description from EventHistory order by id desc limit ?
